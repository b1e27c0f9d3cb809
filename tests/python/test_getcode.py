"""The Python module's conversions against the built library, and its
decoding of files against xml2code's."""

import os
import pathlib
import re
import subprocess
import sys
import tempfile
import unittest

import getcode
import library

EXAMPLE = '<a x="1"><b>hi</b><c/></a>'
EXAMPLE_STREAM = "N000001aA000001x0000011N000001bT000002hiDN000001cDD"
# The source tree, for the project's version; the tests may run elsewhere.
SOURCE = pathlib.Path(os.environ.get("GETCODE_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))


class Convert(unittest.TestCase):
    def test_streams(self):
        cases = [
            (EXAMPLE, EXAMPLE_STREAM),
            # Lengths count UTF-16 units: a non-BMP character is two.
            ("<a>\U0001F600</a>", "N000001aT000002\U0001F600D"),
            ("<?xml version='1.0'?>\n<r>\n  <e k='&amp;'/>\n</r>", "N000001rN000001eA000001k000001&DD"),
        ]
        for xml, stream in cases:
            with self.subTest(xml=xml):
                self.assertEqual(getcode.convert(xml), stream)

    def test_parse_error_carries_reason_line_and_excerpt(self):
        with self.assertRaises(getcode.ParseError) as caught:
            getcode.convert("<a>\n  <b>x</c>\n</a>")
        error = caught.exception
        self.assertEqual((error.reason, error.line, error.excerpt), ("mismatched tag", 2, "  <b>x</c>"))
        # The end tag's name: the 9th unit of line 2, the 12th of the text.
        self.assertEqual((error.column, error.offset), (9, 12))

    def test_column_and_offset_count_utf16_units(self):
        with self.assertRaises(getcode.ParseError) as caught:
            getcode.convert("<a>\U0001F600</b>")
        self.assertEqual((caught.exception.column, caught.exception.offset), (8, 7))

    def test_empty_document_is_a_parse_error(self):
        with self.assertRaises(getcode.ParseError) as caught:
            getcode.convert("")
        self.assertEqual(caught.exception.line, 1)

    def test_failures_match_the_librarys_report(self):
        """Each kind of failure, told by the library's status, raises what the
        report it writes says: the reason, the line and the excerpt."""
        amplified = (
            '<!DOCTYPE r [<!ATTLIST e d CDATA "' + "V" * 10000 + '">]><r>' + "<e/>" * 2000 + "</r>"
        )
        pair = "\U0001F600"
        cases = [
            ("not well formed", "<a>\n  <b>x</c>\n</a>", "mismatched tag"),
            ("unbound prefix", "<r>\r\n<p:a/></r>", "unbound prefix"),
            ("output limit", amplified, "code stream amplification limit exceeded"),
            # The excerpt keeps 40 units, less one where the 40th starts a pair.
            ("long line", "<a>" + "x" * 36 + pair + "y" * 10 + "</b>", "mismatched tag"),
            ("long line, pair whole", "<a>" + "x" * 35 + pair + "y" * 10 + "</b>", "mismatched tag"),
            ("byte-order mark", "\ufeff<a>\r<b></a>", "mismatched tag"),
        ]
        for what, xml, reason in cases:
            with self.subTest(what):
                with self.assertRaises(getcode.ParseError) as caught:
                    getcode.convert(xml)
                error = caught.exception
                report = _report(xml)
                self.assertEqual(error.reason, reason)
                self.assertEqual(
                    report, f"Error:{error.reason}\r\nLine: {error.line}\r\n{error.excerpt}"
                )
                self.assertGreater(error.column, 0)

    def test_zero_unit_is_a_parse_error_at_it_not_a_cut(self):
        # (text, line, column, offset, excerpt): units, as the library counts.
        cases = [
            ("<a/>\0<b", 1, 5, 4, "<a/>"),
            ("<a>\r\n \U0001F600\0</a>", 2, 4, 8, " \U0001F600"),
            ("<a>\r\0</a>", 2, 1, 4, ""),
            # Far into a text, which is scanned by blocks of units.
            ("<a>" + "x" * 100 + "\0</a>", 1, 104, 103, "<a>" + "x" * 37),
            ("<a>\n" + "y" * 77 + "\0" + "z" * 99, 2, 78, 81, "y" * 40),
        ]
        for xml, line, column, offset, excerpt in cases:
            with self.subTest(xml=xml):
                with self.assertRaises(getcode.ParseError) as caught:
                    getcode.convert(xml)
                error = caught.exception
                self.assertIsInstance(error, ValueError)  # as it always was
                self.assertEqual(
                    (error.line, error.column, error.offset, error.excerpt), (line, column, offset, excerpt)
                )
                self.assertIn("U+0000", error.reason)


def _report(xml: str) -> str:
    """The library's own report of a failing document."""
    status, written = library.text_outcome(xml)
    assert status != 0
    return written


class Errors(unittest.TestCase):
    def test_every_failure_is_a_getcode_error(self):
        self.assertTrue(issubclass(getcode.StreamError, getcode.Error))
        self.assertTrue(issubclass(getcode.AmbiguousStreamError, getcode.Error))
        with self.assertRaises(getcode.Error):
            list(getcode.records("N000001a"))

    def test_wrong_argument_types_are_type_errors(self):
        calls = [
            ("convert int", getcode.convert, 123),
            ("convert None", getcode.convert, None),
            ("convert list", getcode.convert, ["<a/>"]),
            ("convert_file int", getcode.convert_file, 0),
            ("convert_file bytes", getcode.convert_file, b"a.xml"),
            ("records bytes", getcode.records, b"N000001aD"),
            ("to_xml bytes", getcode.to_xml, b"N000001aD"),
        ]
        for what, function, argument in calls:
            with self.subTest(what):
                with self.assertRaises(TypeError):
                    function(argument)


class Version(unittest.TestCase):
    def test_version_is_the_projects(self):
        cmake = (SOURCE / "CMakeLists.txt").read_text()
        project = re.search(r"project\(getcode VERSION ([0-9.]+)", cmake).group(1)
        self.assertEqual(getcode.__version__, project)

    def test_version_is_the_converters(self):
        shown = subprocess.run(
            [os.environ["GETCODE_XML2CODE"], "--version"], capture_output=True, text=True, check=True
        ).stdout.split()
        self.assertEqual(shown, ["xml2code", getcode.__version__])


LATIN1_DECLARED = b'<?xml version="1.0" encoding="ISO-8859-1"?><a>\xe9\xa4</a>'
UTF16LE_MARKED = b"\xff\xfe" + "<a>\u20ac</a>".encode("utf-16-le")

# Bytes, and the stream or the fault: (byte offset, words of the reason).
DECODING_CASES = [
    ("plain UTF-8", "<a>caf\u00e9</a>".encode(), "N000001aT000004caf\u00e9D"),
    ("UTF-8 mark", b"\xef\xbb\xbf<a>\xe2\x82\xac</a>", "N000001aT000001\u20acD"),
    ("UTF-8 mark and declaration", b'\xef\xbb\xbf<?xml version="1.0" encoding="utf-8"?><a/>', "N000001aD"),
    ("UTF-16LE mark", UTF16LE_MARKED, "N000001aT000001\u20acD"),
    ("UTF-16BE mark", b"\xfe\xff" + "<a>\U0001F600</a>".encode("utf-16-be"), "N000001aT000002\U0001F600D"),
    (
        "UTF-16LE without a mark",
        '<?xml version="1.0" encoding="UTF-16"?><a>\u00e9</a>'.encode("utf-16-le"),
        "N000001aT000001\u00e9D",
    ),
    ("declared ISO-8859-1", LATIN1_DECLARED, "N000001aT000002\u00e9\u00a4D"),
    ("declared windows-1252", b"<?xml version='1.0' encoding='windows-1252'?><a>\x80\x93</a>", "N000001aT000002\u20ac\u201cD"),
    ("declared Shift_JIS", '<?xml version="1.0" encoding="Shift_JIS"?><a>\u65e5</a>'.encode("shift_jis"), "N000001aT000001\u65e5D"),
    ("invalid UTF-8", b"<a>caf\xe9</a>", (6, "invalid bytes for the encoding: UTF-8")),
    ("overlong UTF-8", b"<a>\xc0\xaf</a>", (3, "invalid bytes for the encoding: UTF-8")),
    ("UTF-8 cut at the end", b"<a/>\xe2\x82", (4, "invalid bytes for the encoding: incomplete UTF-8 sequence at the end")),
    ("invalid in the declared encoding", b'<?xml version="1.0" encoding="UTF-8"?><a>\xff</a>', (41, "invalid bytes for the encoding: UTF-8")),
    ("unpaired surrogate in UTF-16LE", b"\xff\xfe<\0a\0>\0\x00\xdc<\0/\0a\0>\0", (8, "invalid bytes for the encoding: UTF-16LE")),
    ("odd UTF-16LE", b"\xff\xfe<\0a\0/\0>\0\x20", (10, "invalid bytes for the encoding: incomplete UTF-16LE sequence at the end")),
    ("U+0000 in UTF-8", b"<a>\0</a>", (3, "U+0000 in the document")),
    ("U+0000 in UTF-16LE", b"\xff\xfe<\0a\0>\0\0\0<\0/\0a\0>\0", (8, "U+0000 in the document")),
    ("U+0000 before bad bytes", b"<a>\0\xff</a>", (3, "U+0000 in the document")),
    ("mark against declaration", b'\xef\xbb\xbf<?xml version="1.0" encoding="ISO-8859-1"?><a/>', (0, "invalid bytes for the encoding: declares ISO-8859-1 but its byte-order mark is UTF-8")),
    ("UTF-16 declared without a mark", b'<?xml version="1.0" encoding="UTF-16"?><a/>', (0, "invalid bytes for the encoding: declares UTF-16 but has no byte-order mark")),
    ("unknown encoding", b'<?xml version="1.0" encoding="no-such"?><a/>', (0, "unknown encoding: 'no-such'")),
    # Python's codecs that are not text encodings are no encodings here.
    ("a codec that is no text encoding", b'<?xml version="1.0" encoding="base64"?><a/>', (0, "unknown encoding: 'base64'")),
]


class ConvertBytes(unittest.TestCase):
    def test_decoding_table(self):
        for title, data, expected in DECODING_CASES:
            with self.subTest(title):
                if isinstance(expected, str):
                    self.assertEqual(getcode.convert(data), expected)
                    continue
                with self.assertRaises(getcode.DecodingError) as caught:
                    getcode.convert(data)
                offset, reason = expected
                self.assertEqual(caught.exception.offset, offset)
                # The one wording of every host: the library's two lines
                # joined, as xml2code prints them.
                self.assertEqual(caught.exception.reason, reason)
                self.assertEqual(str(caught.exception), f"byte offset {offset}: {reason}")

    def test_decoding_errors_are_library_errors(self):
        self.assertTrue(issubclass(getcode.DecodingError, getcode.Error))

    def test_bytes_like_inputs(self):
        for data in (bytearray(LATIN1_DECLARED), memoryview(LATIN1_DECLARED)):
            self.assertEqual(getcode.convert(data), "N000001aT000002\u00e9\u00a4D")

    def test_parse_errors_of_bytes_count_units_of_the_decoded_text(self):
        with self.assertRaises(getcode.ParseError) as caught:
            getcode.convert("<a>\u00e9</b>".encode())
        self.assertEqual((caught.exception.line, caught.exception.offset), (1, 6))

    def test_same_outcome_as_xml2code(self):
        # Where xml2code decodes a file, the module gives its stream; where
        # it does not, the module names the same byte.
        xml2code = os.environ["GETCODE_XML2CODE"]
        with tempfile.TemporaryDirectory() as folder:
            for title, data, expected in DECODING_CASES:
                with self.subTest(title):
                    path = os.path.join(folder, "case.xml")
                    with open(path, "wb") as file:
                        file.write(data)
                    run = subprocess.run([xml2code, "-o", "-", path], capture_output=True)
                    if isinstance(expected, str):
                        self.assertEqual(run.returncode, 0, run.stderr)
                        self.assertEqual(run.stdout.decode(), expected)
                    else:
                        self.assertEqual(run.returncode, 1, run.stderr)
                        # The byte offset, however the message words it.
                        shown = re.search(r"byte (?:offset )?(\d+)", run.stderr.decode())
                        self.assertEqual(int(shown.group(1)), expected[0], run.stderr)


class ConvertFile(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def write(self, name, data):
        path = pathlib.Path(self.folder.name) / name
        path.write_bytes(data)
        return path

    def test_reads_and_decodes_a_file(self):
        path = self.write("book.xml", LATIN1_DECLARED)
        self.assertEqual(getcode.convert_file(path), "N000001aT000002\u00e9\u00a4D")
        self.assertEqual(getcode.convert_file(str(path)), "N000001aT000002\u00e9\u00a4D")

    def test_errors_name_the_file(self):
        bad_bytes = self.write("latin.xml", b"<a>caf\xe9</a>")
        with self.assertRaises(getcode.DecodingError) as caught:
            getcode.convert_file(bad_bytes)
        self.assertEqual((caught.exception.path, caught.exception.offset), (str(bad_bytes), 6))
        self.assertTrue(str(caught.exception).startswith(f"{bad_bytes}: byte offset 6: "))

        broken = self.write("broken.xml", b"<a>\n<b>x</c></a>")
        with self.assertRaises(getcode.ParseError) as caught:
            getcode.convert_file(broken)
        self.assertEqual((caught.exception.path, caught.exception.line), (str(broken), 2))
        self.assertEqual(caught.exception.reason, "mismatched tag")

    def test_large_files_give_what_their_bytes_give(self):
        # Past 2 MiB a file is converted as it is read: the same stream
        # and the same faults, with their places, as its bytes in memory.
        body = "".join(f"<i n='{i}'>caf\u00e9 \U0001F600</i>\n" for i in range(600_000))
        cases = {
            "whole": f"<r>\n{body}</r>".encode(),
            "a fault at the end": f"<r>\n{body}<i></j></r>".encode(),
            "bad bytes at the end": f"<r>\n{body}".encode() + b"\xff</r>",
            "a fault, then bad bytes": f"<r>\n<a></b>{body}".encode() + b"\xff",
        }
        for title, data in cases.items():
            with self.subTest(title):
                self.assertGreater(len(data), 4 << 20)
                path = self.write("large.xml", data)
                try:
                    expected = getcode.convert(data)
                except getcode.Error as error:
                    with self.assertRaises(type(error)) as caught:
                        getcode.convert_file(path)
                    got = dict(vars(caught.exception), path=None)
                    self.assertEqual(got, dict(vars(error), path=None))
                else:
                    self.assertEqual(getcode.convert_file(path), expected)

    def test_a_missing_file_is_an_os_error(self):
        with self.assertRaises(FileNotFoundError):
            getcode.convert_file(pathlib.Path(self.folder.name) / "missing.xml")


class CommandLine(unittest.TestCase):
    """python -m getcode FILE...: the streams xml2code writes, in turn;
    faults on standard error, and the worst file's status."""

    def run_module(self, *arguments, stdin=b""):
        return subprocess.run(
            [sys.executable, "-m", "getcode", *arguments], input=stdin, capture_output=True
        )

    def test_files_in_turn_against_xml2code(self):
        xml2code = os.environ["GETCODE_XML2CODE"]
        with tempfile.TemporaryDirectory() as folder:
            paths = {}
            for name, data in [("latin", LATIN1_DECLARED), ("utf16", UTF16LE_MARKED),
                               ("example", EXAMPLE.encode()), ("bad", b"<a>caf\xe9</a>"),
                               ("broken", b"<a>\n<b>x</c></a>")]:
                paths[name] = os.path.join(folder, name + ".xml")
                pathlib.Path(paths[name]).write_bytes(data)
            cases = [
                (["latin", "utf16", "example"], 0),
                (["latin", "bad", "example"], 1),
                (["broken"], 1),
            ]
            for names, status in cases:
                with self.subTest(names=names):
                    files = [paths[name] for name in names]
                    ours = self.run_module(*files)
                    theirs = subprocess.run([xml2code, *files], capture_output=True)
                    self.assertEqual((ours.returncode, theirs.returncode), (status, status), ours.stderr)
                    self.assertEqual(ours.stdout, theirs.stdout)
                    self.assertEqual(bool(ours.stderr), status != 0)
            broken = self.run_module(paths["broken"]).stderr.decode()
            self.assertTrue(broken.startswith(paths["broken"] + ":2:7: mismatched tag"), broken)
            bad = self.run_module(paths["bad"]).stderr.decode()
            self.assertTrue(bad.startswith(paths["bad"] + ": byte offset 6: invalid bytes for the encoding: UTF-8"), bad)
            missing = self.run_module(os.path.join(folder, "missing.xml"), paths["example"])
            self.assertEqual((missing.returncode, missing.stdout), (2, EXAMPLE_STREAM.encode() + b"\n"))

    def test_standard_input(self):
        for arguments in ([], ["-"]):
            with self.subTest(arguments=arguments):
                run = self.run_module(*arguments, stdin=LATIN1_DECLARED)
                self.assertEqual((run.returncode, run.stdout.decode()), (0, "N000001aT000002\u00e9\u00a4D\n"))

    def test_help_says_what_it_does(self):
        run = self.run_module("--help")
        self.assertEqual(run.returncode, 0)
        self.assertIn(b"standard output", run.stdout)


if __name__ == "__main__":
    unittest.main()
