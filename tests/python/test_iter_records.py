"""iter_records() and convert_file_to(): the records and the stream of a
document made as it is converted, held to records(convert_file()) and
convert_file() document by document, errors included; and Ctrl-C, which
stops a long conversion."""

import io
import os
import pathlib
import signal
import subprocess
import sys
import tempfile
import textwrap
import unittest

import getcode
from streams import million_holding
from test_records import fork_stream

PAIR = "\U0001F600"


def outcome(call):
    """(records, (exception type, args) or None)."""
    got = []
    try:
        for record in call():
            got.append(record)
    except (getcode.Error, ValueError) as error:
        return got, (type(error), error.args)
    return got, None


def whole(path):
    """records(convert_file(path)): the stream made whole, then read."""
    return outcome(lambda: getcode.records(getcode.convert_file(path)))


# Many records, past the module's chunk and slice sizes.
MANY = "<r>" + "".join(f'<e n="{i}">t{i}{PAIR}\u00e9</e>' for i in range(60_000)) + "</r>"
# The stream of a million-unit text read as one text, and one of two readings
# (two documents give it).
MILLION = "7" + "x" * 999_999
TWO_READINGS = million_holding("DN000001bT", "y")
FORKS_VALID, FORKS_DOCUMENT = fork_stream([1, 0, 2], narrow={1})

# (title, document bytes): each is converted as a file.
DOCUMENTS = [
    ("small", b'<a x="1"><b>hi</b><c/></a>'),
    ("many records", MANY.encode("utf-8")),
    ("many records, UTF-16", MANY.encode("utf-16")),
    ("pairs cut anywhere", ("<r>" + PAIR * 700_000 + "</r>").encode("utf-8")),
    ("entities", b'<!DOCTYPE r [<!ENTITY e "<b>x</b>">]><r>&e;&e;</r>'),
    ("deep", b"<a>" * 3000 + b"x" + b"</a>" * 3000),
    ("text of a million units from a digit", f"<a>{MILLION}</a><!-- -->".encode()),
    ("value of 100,000 units from a digit", f'<a v="{"1" * 100_000}"/>'.encode()),
    ("a stream of two readings", f"<r><a>{TWO_READINGS}</a></r>".encode()),
    ("readings that part and meet", FORKS_DOCUMENT.encode()),
    ("after many records, a text from a digit", (MANY[:-4] + f"<a>{MILLION}</a></r>").encode()),
    ("not well-formed at its end", (MANY[:-4] + "</x>").encode("utf-8")),
    ("not well-formed on line 3", b"<a>\n<b/>\n  <c>x</d></a>"),
    ("undecodable late", MANY[:-4].encode("utf-8") + b"\xff</r>"),
    ("U+0000", b"<a>x\x00</a>"),
    ("unknown encoding", b'<?xml version="1.0" encoding="x-none"?><a/>'),
    ("unbound prefix", b"<p:a/>"),
    ("empty", b""),
]


class Folder(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = pathlib.Path(folder.name)

    def write(self, name, data):
        path = self.folder / name
        path.write_bytes(data)
        return path


class AsWholeStreams(Folder):
    def test_every_document_gives_the_records_and_error_of_its_whole_stream(self):
        for title, data in DOCUMENTS:
            with self.subTest(title):
                path = self.write("doc.xml", data)
                expected, error = whole(str(path))
                got, got_error = outcome(lambda: getcode.iter_records(path))
                self.assertEqual(got_error, error)
                if error is None:
                    self.assertEqual(got, expected)
                elif error[0] is not getcode.AmbiguousStreamError:
                    # Records before a fault of the document are provisional:
                    # those of a prefix of its stream.
                    self.assertTrue(all(a.offset < b.offset for a, b in zip(got, got[1:])))

    def test_records_before_a_fault_are_those_of_the_document_up_to_it(self):
        good = MANY.encode("utf-8")
        bad = MANY[:-4].encode("utf-8") + b"</x>"
        expected = list(getcode.records(getcode.convert(good)))
        got, error = outcome(lambda: getcode.iter_records(io.BytesIO(bad)))
        self.assertIs(error[0], getcode.ParseError)
        self.assertGreater(len(got), 100_000)
        self.assertLess(len(got), len(expected))  # the closing D never comes
        self.assertEqual(got, expected[: len(got)])

    def test_an_ambiguous_stream_yields_the_records_both_readings_share(self):
        document = f"<r><a>{TWO_READINGS}</a></r>".encode()
        expected = []
        with self.assertRaises(getcode.AmbiguousStreamError):
            for record in getcode.records(getcode.convert(document)):
                expected.append(record)
        got, error = outcome(lambda: getcode.iter_records(io.BytesIO(document)))
        self.assertEqual((got, error[0]), (expected, getcode.AmbiguousStreamError))
        self.assertEqual(error[1][0], 17)


class Sources(Folder):
    def test_paths_and_binary_files_alike(self):
        data = MANY.encode("utf-16")
        path = self.write("doc.xml", data)
        expected = list(getcode.records(getcode.convert(data)))
        read_fd, write_fd = os.pipe()
        pid = os.fork()
        if pid == 0:  # the pipe's writer
            os.close(read_fd)
            with open(write_fd, "wb") as out:
                out.write(data)
            os._exit(0)
        os.close(write_fd)
        self.addCleanup(os.waitpid, pid, 0)
        cases = [
            ("str", lambda: str(path)),
            ("PathLike", lambda: path),
            ("binary file", lambda: open(path, "rb")),
            ("unbuffered binary file", lambda: open(path, "rb", buffering=0)),
            ("BytesIO", lambda: io.BytesIO(data)),
            ("pipe", lambda: open(read_fd, "rb")),
        ]
        for title, source in cases:
            with self.subTest(title):
                opened = source()
                got = list(getcode.iter_records(opened))
                if hasattr(opened, "close"):
                    opened.close()
                self.assertEqual(got, expected)

    def test_a_seekable_source_is_read_again_when_the_library_asks(self):
        # The fast converter leaves a fault to the parser, which reads the
        # document again from its first byte.
        data = MANY[:-4].encode("utf-8") + b"</x>"
        path = self.write("doc.xml", data)
        with self.assertRaises(getcode.ParseError) as whole_file:
            getcode.convert_file(path)

        class Counted(io.BytesIO):
            seeks = 0
            taken = 0

            def seek(self, *where):
                self.seeks += 1
                return super().seek(*where)

            def read(self, size=-1):
                got = super().read(size)
                self.taken += len(got)
                return got

        source = Counted(data)
        got, error = outcome(lambda: getcode.iter_records(source))
        self.assertEqual(error, (getcode.ParseError, whole_file.exception.args[:5] + (None, whole_file.exception.context)))
        self.assertGreaterEqual(source.seeks, 1)
        self.assertGreaterEqual(source.taken, 2 * len(data))

    def test_a_file_is_read_from_where_it_stands(self):
        source = io.BytesIO(b"junk<a>x</a>")
        source.seek(4)
        self.assertEqual([r.kind for r in getcode.iter_records(source)], ["N", "T", "D"])

    def test_a_fault_read_from_a_pipe_has_its_place_without_its_line(self):
        data = b"<a>\n<b/>\n  <c>x</d></a>"
        read_fd, write_fd = os.pipe()
        os.write(write_fd, data)
        os.close(write_fd)
        with open(read_fd, "rb") as pipe:
            with self.assertRaises(getcode.ParseError) as piped:
                list(getcode.iter_records(pipe))
        with self.assertRaises(getcode.ParseError) as held:
            getcode.convert(data)
        fields = lambda e: (e.reason, e.line, e.column, e.offset, e.excerpt)  # noqa: E731
        self.assertEqual(fields(piped.exception), fields(held.exception))
        self.assertEqual(piped.exception.context, "")

    def test_what_is_not_a_binary_source(self):
        path = self.write("doc.xml", b"<a/>")
        text_file = open(path, encoding="utf-8")
        self.addCleanup(text_file.close)
        for title, source in [
            ("bytes", b"<a/>"),
            ("text file", text_file),
            ("int", 3),
        ]:
            with self.subTest(title):
                with self.assertRaises(TypeError):
                    next(getcode.iter_records(source))
                with self.assertRaises(TypeError):
                    getcode.convert_file_to(source, self.folder / "out.code")

    def test_a_missing_file_names_itself(self):
        missing = self.folder / "missing.xml"
        with self.assertRaises(FileNotFoundError) as caught:
            next(getcode.iter_records(missing))
        self.assertEqual(caught.exception.filename, str(missing))


class ToFile(Folder):
    def test_the_file_holds_the_stream_or_is_left_as_it_was(self):
        for title, data in DOCUMENTS:
            with self.subTest(title):
                path = self.write("doc.xml", data)
                out = self.folder / "out" / "doc.code"
                out.parent.mkdir(exist_ok=True)
                out.write_bytes(b"before")
                try:
                    expected = getcode.convert_file(path).encode("utf-8")
                except getcode.Error as error:
                    with self.assertRaises(type(error)) as caught:
                        getcode.convert_file_to(path, out)
                    self.assertEqual(caught.exception.args, error.args)
                    self.assertEqual(out.read_bytes(), b"before")
                else:
                    getcode.convert_file_to(path, out)
                    self.assertEqual(out.read_bytes(), expected)
                self.assertEqual(os.listdir(out.parent), ["doc.code"])

    def test_an_unwritable_folder_is_an_os_error(self):
        path = self.write("doc.xml", b"<a/>")
        with self.assertRaises(FileNotFoundError):
            getcode.convert_file_to(path, self.folder / "no" / "out.code")


# A child that converts an amplified document, far longer to convert than
# the moment after which it sends itself SIGINT, and says how it ended.
CHILD = textwrap.dedent(
    """
    import io, os, signal, sys, threading, getcode
    data = ('<!DOCTYPE r [<!ATTLIST e d CDATA "' + 'v' * 300 + '">]><r>'
            + '<e/>' * int(sys.argv[4]) + '</r>').encode()
    calls = {
        "iter_records": lambda: sum(1 for _ in getcode.iter_records(io.BytesIO(data))),
        "convert_file_to": lambda: getcode.convert_file_to(io.BytesIO(data), sys.argv[2]),
        "convert str": lambda: getcode.convert(data.decode()),
        "convert_file": lambda: getcode.convert_file(sys.argv[3]),
    }
    with open(sys.argv[3], "wb") as file:
        file.write(data)
    try:
        threading.Timer(0.1, os.kill, (os.getpid(), signal.SIGINT)).start()
        calls[sys.argv[1]]()
    except KeyboardInterrupt:
        print("KeyboardInterrupt", flush=True)
    else:
        print("finished", flush=True)
    """
)


class CtrlC(Folder):
    def test_a_long_conversion_stops_with_keyboard_interrupt(self):
        for call in ["iter_records", "convert_file_to", "convert str", "convert_file"]:
            with self.subTest(call):
                out, document = self.folder / "out.code", self.folder / "doc.xml"
                said = subprocess.run(
                    [sys.executable, "-c", CHILD, call, str(out), str(document), "2000000"],
                    stdout=subprocess.PIPE,
                    text=True,
                    check=True,
                ).stdout
                self.assertEqual(said, "KeyboardInterrupt\n")
                self.assertFalse(out.exists())
                self.assertEqual(os.listdir(self.folder), ["doc.xml"])


if __name__ == "__main__":
    unittest.main()
