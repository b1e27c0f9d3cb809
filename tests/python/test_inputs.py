"""What the package takes: documents as str, buffers (mmap too) and file
objects; files of every kind; streams as xml2code writes them (one line
end after them, as code2xml takes it); and conversions from many threads at
once."""

import array
import concurrent.futures
import io
import mmap
import os
import pathlib
import subprocess
import tempfile
import threading
import unittest

import getcode

PAIR = "\U0001F600"
DOCUMENT = f'<a x="caf\u00e9">\n  <b>\u4e00{PAIR}</b><c/></a>'
STREAM = getcode.convert(DOCUMENT)


def amplified(elements: int) -> str:
    """A document whose stream is far longer than three units a unit of its
    own: each element gets a long attribute default."""
    return '<!DOCTYPE r [<!ATTLIST e d CDATA "' + "v" * 500 + '">]><r>' + "<e/>" * elements + "</r>"


class Folder(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = pathlib.Path(folder.name)

    def write(self, name, data):
        path = self.folder / name
        path.write_bytes(data)
        return path


class Documents(Folder):
    def test_every_form_of_a_document_gives_its_stream(self):
        data = DOCUMENT.encode("utf-16")
        path = self.write("doc.xml", data)
        text_path = self.write("doc.txt", DOCUMENT.encode("utf-8"))
        with open(path, "r+b") as file:
            mapped = mmap.mmap(file.fileno(), 0)
        self.addCleanup(mapped.close)
        cases = [
            ("str", lambda: DOCUMENT),
            ("bytes", lambda: data),
            ("bytearray", lambda: bytearray(data)),
            ("memoryview", lambda: memoryview(data)),
            ("memoryview, not contiguous", lambda: memoryview(b"".join(bytes([b, 0]) for b in data))[::2]),
            ("array of bytes", lambda: array.array("B", data)),
            ("mmap", lambda: mapped),
            ("binary file", lambda: open(path, "rb")),
            ("unbuffered binary file", lambda: open(path, "rb", buffering=0)),
            ("text file", lambda: open(text_path, encoding="utf-8")),
            ("BytesIO", lambda: io.BytesIO(data)),
            ("StringIO", lambda: io.StringIO(DOCUMENT)),
        ]
        for what, make in cases:
            with self.subTest(what):
                document = make()
                try:
                    self.assertEqual(getcode.convert(document), STREAM)
                finally:
                    if hasattr(document, "close") and not isinstance(document, mmap.mmap):
                        document.close()

    def test_what_is_no_document_is_a_type_error(self):
        class Reads:
            def read(self):
                return 42

        for what, document in [("int", 3), ("None", None), ("list", [DOCUMENT]), ("read() of no text", Reads())]:
            with self.subTest(what):
                with self.assertRaises(TypeError):
                    getcode.convert(document)

    def test_texts_of_each_width_and_streams_past_the_first_guess(self):
        """CPython holds a str at 1, 2 or 4 bytes a character; streams longer
        than the room guessed first take a second call. Each as the library
        converts it, through every entry."""
        xml2code = os.environ["GETCODE_XML2CODE"]
        cases = [
            ("ASCII", "<a>x</a>"),
            ("Latin-1", "<a>caf\u00e9</a>"),
            ("BMP", "<a>\u4e00</a>"),
            ("beyond the BMP", f"<a>{PAIR}</a>"),
            ("long, Latin-1", "<r>" + "<e k='\u00e9'>t</e>" * 50_000 + "</r>"),
            ("past the first guess", amplified(100)),
            ("past the first guess, long", amplified(5_000)),
        ]
        for what, xml in cases:
            with self.subTest(what):
                path = self.write("case.xml", xml.encode())
                expected = subprocess.run([xml2code, "-o", "-", str(path)], capture_output=True,
                                          check=True).stdout.decode()
                self.assertEqual(getcode.convert(xml), expected)
                self.assertEqual(getcode.convert(xml.encode()), expected)
                self.assertEqual(getcode.convert_file(path), expected)


class Files(Folder):
    def test_files_of_every_kind(self):
        """A regular file is read into the room of its stream; others (a
        pipe) are read whole first; an empty one fails as an empty text."""
        fifo = self.folder / "fifo.xml"
        os.mkfifo(fifo)

        def feed():
            with open(fifo, "wb") as end:
                end.write(DOCUMENT.encode())

        writer = threading.Thread(target=feed)
        writer.start()
        try:
            self.assertEqual(getcode.convert_file(fifo), STREAM)
        finally:
            writer.join()
        self.assertEqual(getcode.convert_file(self.write("big.xml", amplified(5_000).encode())),
                         getcode.convert(amplified(5_000)))
        with self.assertRaises(getcode.ParseError) as caught:
            getcode.convert_file(self.write("empty.xml", b""))
        self.assertEqual((caught.exception.line, caught.exception.column), (1, 1))

    def test_a_file_that_cannot_be_read_is_an_os_error_naming_it(self):
        for what, path, error in [
            ("missing", self.folder / "missing.xml", FileNotFoundError),
            ("a folder", self.folder, IsADirectoryError),
        ]:
            with self.subTest(what):
                with self.assertRaises(error) as caught:
                    getcode.convert_file(path)
                self.assertEqual(caught.exception.filename, str(path))


class Streams(Folder):
    def test_one_line_end_after_the_stream_as_code2xml_takes_it(self):
        """The same streams are taken or refused, at the same unit, by
        records(), to_xml() and code2xml; the documents are the same."""
        code2xml = os.environ["GETCODE_CODE2XML"]
        endings = ["", "\n", "\r\n", "\r", "\n\n", " \n", "\nD"]
        for ending in endings:
            stream = STREAM + ending
            with self.subTest(ending=ending):
                theirs = subprocess.run([code2xml, "-"], input=stream.encode(), capture_output=True)
                try:
                    kinds = [record.kind for record in getcode.records(stream)]
                    document = getcode.to_xml(stream)
                except getcode.StreamError as error:
                    self.assertEqual(theirs.returncode, 1, theirs.stderr)
                    self.assertIn(f"unit {error.offset}: {error.message}", theirs.stderr.decode())
                    with self.assertRaises(getcode.StreamError):
                        getcode.to_xml(stream)
                    continue
                self.assertEqual(theirs.returncode, 0, theirs.stderr)
                self.assertEqual(document, theirs.stdout.decode())
                self.assertEqual(kinds, [record.kind for record in getcode.records(STREAM)])

    def test_a_stream_xml2code_wrote_reads_back(self):
        xml2code = os.environ["GETCODE_XML2CODE"]
        source = self.write("book.xml", DOCUMENT.encode())
        written = self.write("book.code", subprocess.run([xml2code, str(source)], capture_output=True,
                                                         check=True).stdout)
        with open(written, encoding="utf-8", newline="") as file:
            self.assertEqual(list(getcode.records(file)), list(getcode.records(STREAM)))
        with open(written, encoding="utf-8", newline="") as file:
            self.assertEqual(getcode.to_xml(file), getcode.to_xml(STREAM))
        self.assertEqual(getcode.to_xml(io.StringIO(STREAM), indent=True), getcode.to_xml(STREAM, indent=True))

    def test_what_is_no_stream_is_a_type_error(self):
        data = STREAM.encode("utf-16-le")
        for what, stream in [("bytes", data), ("mmap-like bytearray", bytearray(data)),
                             ("binary file", io.BytesIO(STREAM.encode())), ("int", 5)]:
            for call in (getcode.records, getcode.to_xml):
                with self.subTest(what, call=call.__name__):
                    with self.assertRaises(TypeError):
                        call(stream)


class Threads(unittest.TestCase):
    def test_many_threads_at_once_each_get_their_own(self):
        """Conversions that run at once, without the GIL, each give what the
        same conversion gives alone: streams, and faults with their place."""
        documents = ["<r>" + f"<e>{str(i) * 1000}</e>" * 50 + "</r>" if i % 3 else f"<r>\n<e>{i}</x></r>"
                     for i in range(24)]
        documents += [amplified(200 + i) for i in range(8)]

        def outcome(document):
            try:
                return getcode.convert(document)
            except getcode.ParseError as error:
                return (error.line, error.column, error.reason, error.context)

        alone = [outcome(document) for document in documents]
        with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
            for round_ in range(3):
                self.assertEqual(list(pool.map(outcome, documents)), alone, f"round {round_}")


if __name__ == "__main__":
    unittest.main()
