"""What the package says of a fault: str() of its exceptions, and python -m
getcode's messages and statuses, held to xml2code's."""

import io
import os
import pathlib
import signal
import subprocess
import sys
import tempfile
import unittest

import getcode

PAIR = "\U0001F600"

# Documents that fail, as files: (what, bytes).
FAULTS = [
    ("start of a line", b"<a>\n  <b>x</c>\n</a>"),
    ("far into one long line", b"<root>" + b"<i>x</i>" * 600 + b"</x>"),
    ("tabs before the fault", b"<a>\t\tx</b>"),
    ("a C1 control before the fault", "<a>\u0085x</b>".encode()),
    ("beyond the BMP before the fault", f"<a>{PAIR}{PAIR}</b>".encode()),
    ("a pair cut by the window's start", ("<a>" + PAIR + "x" * 39 + "</b>").encode()),
    ("the window's end in a long line", ("<a></b>" + "y" * 200).encode()),
    ("CR LF lines", b"<a>\r\n<b>\r\n</a>"),
    ("Latin-1 declared", b'<?xml version="1.0" encoding="ISO-8859-1"?>\n<a>\xe9</b>'),
    ("at the end of the text", b"<a>"),
    ("unbound prefix", b"<r>\r\n  <p:a/></r>"),
]


def xml2code(*arguments, stdout=subprocess.PIPE, input=None):
    return subprocess.run([os.environ["GETCODE_XML2CODE"], *arguments], stdout=stdout,
                          stderr=subprocess.PIPE, input=input)


def run_module(*arguments, stdout=subprocess.PIPE, input=None):
    return subprocess.run([sys.executable, "-m", "getcode", *arguments], stdout=stdout,
                          stderr=subprocess.PIPE, input=input)


class Files(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = pathlib.Path(folder.name)

    def write(self, name, data):
        path = self.folder / name
        path.write_bytes(data)
        return str(path)


class ParseErrorText(Files):
    def test_str_shows_the_place_as_xml2code_does(self):
        """str(e) ends with the line around the fault and its caret, exactly
        as xml2code shows them, whatever the route to the library."""
        for what, data in FAULTS:
            with self.subTest(what):
                path = self.write("case.xml", data)
                shown = xml2code(path).stderr.decode().splitlines()
                self.assertEqual(len(shown), 3, shown)
                with self.assertRaises(getcode.ParseError) as from_file:
                    getcode.convert_file(path)
                with self.assertRaises(getcode.ParseError) as from_bytes:
                    getcode.convert(data)
                for error in (from_file.exception, from_bytes.exception):
                    self.assertEqual(error.context.splitlines(), shown[1:], str(error))
                    self.assertTrue(str(error).endswith("\n" + error.context))
                    self.assertIn(f"line {error.line}, column {error.column}: {error.reason}", str(error))
                self.assertEqual(shown[0], f"{path}:{from_file.exception.line}:{from_file.exception.column}: "
                                           f"{from_file.exception.reason}")

    def test_a_str_shows_the_place_as_its_bytes_do(self):
        for what, data in FAULTS:
            if b"encoding=" in data:
                continue
            with self.subTest(what):
                errors = []
                for document in (data, data.decode()):
                    with self.assertRaises(getcode.ParseError) as caught:
                        getcode.convert(document)
                    errors.append(caught.exception)
                self.assertEqual(errors[0].context, errors[1].context)

    def test_the_excerpt_stays_the_lines_first_40_units(self):
        line = "<root>" + "<i>x</i>" * 600
        with self.assertRaises(getcode.ParseError) as caught:
            getcode.convert(line + "</x>")
        self.assertEqual(caught.exception.excerpt, line[:40])
        self.assertEqual(caught.exception.column, len(line + "</x"))

    def test_anything_it_holds_prints(self):
        """A lone surrogate, in the text or in a file name the system could
        not decode, is shown escaped: print() to a strict UTF-8 stream
        never fails."""
        cases = [
            ("lone surrogate in the line", lambda: getcode.convert("<a>\ud800</b>"), "<U+D800>"),
            ("lone surrogate beside the fault", lambda: getcode.convert("<a>x\udc00<</a>"), "<U+DC00>"),
            ("U+0000 and a lone surrogate", lambda: getcode.convert("<a>\udbff\0</a>"), "<U+DBFF>\u2400"),
            ("file name not decoded", lambda: raise_with_path("/tmp/caf\udce9.xml"), "caf\\udce9"),
        ]
        for what, fail, seen in cases:
            with self.subTest(what):
                with self.assertRaises(getcode.Error) as caught:
                    fail()
                out = io.TextIOWrapper(io.BytesIO(), encoding="utf-8", errors="strict")
                print(caught.exception, file=out)
                out.flush()
                self.assertIn(seen, out.buffer.getvalue().decode("utf-8"))


def raise_with_path(path):
    raise getcode.ParseError("mismatched tag", 1, "<a>", 4, 3, path, "    <a>\n       ^")


class CommandLineMessages(Files):
    def test_faults_reported_as_xml2code_reports_them(self):
        cases = FAULTS + [
            ("invalid UTF-8", b"<a>caf\xe9</a>"),
            ("unknown encoding", b'<?xml version="1.0" encoding="no-such"?><a/>'),
        ]
        for what, data in cases:
            with self.subTest(what):
                path = self.write("case.xml", data)
                ours, theirs = run_module(path), xml2code(path)
                self.assertEqual((ours.returncode, ours.stderr.decode()), (theirs.returncode, theirs.stderr.decode()))
                ours = run_module("-", input=data)
                theirs = xml2code("-", input=data)
                self.assertEqual((ours.returncode, ours.stderr.decode()), (theirs.returncode, theirs.stderr.decode()))

    def test_write_errors_as_xml2code_has_them(self):
        """A full device: one line on standard error, status 2. A pipe whose
        reader has gone: ended by SIGPIPE, as xml2code is, with nothing
        said."""
        path = self.write("a.xml", b"<a/>")
        with open("/dev/full", "wb") as full:
            ours, theirs = run_module(path, stdout=full), xml2code(path, stdout=full)
        self.assertEqual(ours.returncode, 2)
        self.assertEqual(theirs.returncode, 2)
        self.assertEqual(ours.stderr.decode().replace("python -m getcode:", "xml2code:"), theirs.stderr.decode())
        self.assertEqual(ours.stderr.decode().count("\n"), 1, ours.stderr)
        for run in (run_module, xml2code):
            with self.subTest(run.__name__):
                read, write = os.pipe()
                os.close(read)
                with os.fdopen(write, "wb") as closed:
                    done = run(path, path, stdout=closed)
                self.assertEqual((done.returncode, done.stderr), (-signal.SIGPIPE, b""))


if __name__ == "__main__":
    unittest.main()
