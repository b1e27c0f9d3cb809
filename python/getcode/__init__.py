"""Converts XML documents to getcode code streams, and reads streams back.

    >>> import getcode
    >>> getcode.convert('<a x="1"><b>hi</b><c/></a>')
    'N000001aA000001x0000011N000001bT000002hiDN000001cDD'
    >>> [r.kind for r in getcode.records(_)]
    ['N', 'A', 'N', 'T', 'D', 'N', 'D', 'D']
    >>> getcode.to_xml('N000001aA000001x0000011N000001bT000002hiDN000001cDD')
    '<a x="1"><b>hi</b><c/></a>\\n'

convert() takes a document as text, or as the bytes of an XML file, which the
library decodes as xml2code has it decode them; convert_file() reads a file.
records() reads a stream back record by record; to_xml() writes a document
that converts back to the very same stream.

The library and its C++ reader (getcode_reader.hpp) are compiled into the
extension module getcode._getcode; this layer gives their outcomes as
records and exceptions. `python -m getcode FILE...` converts files.

Every function may be called from any number of threads at once; the
conversions run without the GIL. A records() or iter_records() iterator is
one reader: share it between threads only behind a lock.
"""

import io
import mmap
import os
import re
from typing import (
    IO,
    Callable,
    Dict,
    Iterator,
    List,
    NamedTuple,
    NoReturn,
    Optional,
    Set,
    Tuple,
    Union,
)

from . import _getcode

__version__: str = _getcode.__version__

__all__ = [
    "convert",
    "convert_file",
    "convert_file_to",
    "iter_records",
    "records",
    "to_xml",
    "Record",
    "Error",
    "ParseError",
    "DecodingError",
    "StreamError",
    "AmbiguousStreamError",
]


def _printable(text: str) -> str:
    """A message as any terminal takes it: a lone surrogate (from a str, or
    from a file name the system could not decode) shown escaped."""
    return text.encode("utf-8", "backslashreplace").decode("utf-8")


# Each exception hands all its arguments to Exception, so that it pickles and
# copies with its attributes (to a process pool's parent, for one); its
# message is made when it is shown.


class Error(Exception):
    """A document the library could not convert (e.g. out of memory)."""

    def __str__(self) -> str:
        return _printable(super().__str__())


class ParseError(Error, ValueError):
    """A document that does not parse: the library's reason, the line, the
    column and offset of the fault (in UTF-16 code units, as the library
    counts them: a character beyond the BMP counts two), and the excerpt
    (the first 40 units of the line, as the library's report gives them).
    `path` is the file's, from convert_file(); `context` the line around
    the fault with a caret under it, as xml2code shows it, which str() ends
    with. Also a ValueError, as a text that holds U+0000 is."""

    def __init__(
        self,
        reason: str,
        line: int,
        excerpt: str,
        column: int = 0,
        offset: int = 0,
        path: Optional[str] = None,
        context: str = "",
    ):
        super().__init__(reason, line, excerpt, column, offset, path, context)
        self.reason = reason
        self.line = line
        self.excerpt = excerpt
        self.column = column
        self.offset = offset
        self.path = path
        self.context = context

    def __str__(self) -> str:
        where = f"{self.path}: " if self.path is not None else ""
        shown = f"{where}line {self.line}, column {self.column}: {self.reason}"
        if self.context:
            shown += "\n" + self.context
        return _printable(shown)


class DecodingError(Error):
    """Bytes that cannot be read as the encoding the document itself names:
    the reason and the byte offset (from 0) of the first fault."""

    def __init__(self, reason: str, offset: int, path: Optional[str] = None):
        super().__init__(reason, offset, path)
        self.reason = reason
        self.offset = offset
        self.path = path

    def __str__(self) -> str:
        where = f"{self.path}: " if self.path is not None else ""
        return _printable(f"{where}byte offset {self.offset}: {self.reason}")


class StreamError(Error, ValueError):
    """A code stream whose structure is broken, at a unit offset; from
    to_xml(), also a stream that no document gives."""

    def __init__(self, offset: int, message: str):
        super().__init__(offset, message)
        self.offset = offset
        self.message = message

    def __str__(self) -> str:
        return _printable(f"unit {self.offset}: {self.message}")


class AmbiguousStreamError(StreamError):
    """A stream with more than one valid reading (see records()); the offset
    is the length prefix where they split."""


class Record(NamedTuple):
    kind: str  # 'N' element start, 'A' attribute, 'T' text, 'D' element end
    name: str  # element or attribute name ('' for text)
    value: str  # attribute value or text ('' otherwise)
    depth: int  # 1 for the document element
    offset: int  # unit offset of the record's tag


# --- converting -------------------------------------------------------------

_BytesLike = Union[bytes, bytearray, memoryview, mmap.mmap]
Document = Union[str, _BytesLike, IO[str], IO[bytes]]

# The library's statuses for bytes that do not decode; their report names
# the encoding as the file spells it.
_DECODING_STATUSES = frozenset(
    {_getcode.INVALID_BYTES, _getcode.UNKNOWN_ENCODING, _getcode.NUL_CHARACTER}
)
_Failure = Tuple[int, str, str, int, int, int, int, str, str]


def _stream(outcome: Union[str, _Failure], from_bytes: bool, path: Optional[str] = None) -> str:
    """The stream, or the exception the library's outcome calls for."""
    if isinstance(outcome, str):
        return outcome
    status, reason, message, line, column, offset, byte_offset, excerpt, context = outcome
    if from_bytes and status in _DECODING_STATUSES:
        raise DecodingError(message, byte_offset, path)
    if line != 0:
        raise ParseError(reason, line, excerpt, column, offset, path, context)
    raise Error(reason)


def _is_bytes_like(data: object) -> bool:
    try:
        memoryview(data).release()  # type: ignore[arg-type]
    except TypeError:
        return False
    return True


def _read(source: object, caller: str, wanted: str) -> Union[str, bytes]:
    """What a file object holds; TypeError for anything else."""
    read = getattr(source, "read", None)
    if callable(read) and not isinstance(source, (str, bytes)):
        data = read()
        if isinstance(data, (str, bytes)):
            return data
    raise TypeError(f"{caller}() takes {wanted}, not {type(source).__name__}")


def convert(xml: Document) -> str:
    """The code stream of one XML document; ParseError when it does not
    parse. Bytes (bytes, bytearray, memoryview, mmap, any buffer) are
    decoded by the library, as xml2code has it decode a file: a byte-order
    mark, else the encoding the declaration names (those the library's
    platform reads), else UTF-8; DecodingError names the byte offset of the
    first fault. A file object is read whole: a binary one as bytes, a text
    one as str. A text that holds U+0000 is a ParseError at that character
    (the library would read only up to it). Anything else is a TypeError.

    The conversion runs without the GIL, so threads convert at once. A str
    of more than 2 MiB goes through the library's streaming entry, which
    Ctrl-C stops (KeyboardInterrupt) within a Mi units of input or output;
    a smaller one, and bytes, are converted at once."""
    if isinstance(xml, str):
        return _stream(_getcode.convert_text(xml), from_bytes=False)
    if _is_bytes_like(xml):
        return _stream(_getcode.convert_bytes(xml), from_bytes=True)
    data = _read(xml, "convert", "the document as str, bytes-like or a file")
    return convert(data)


def convert_file(path: "Union[str, os.PathLike[str]]") -> str:
    """The code stream of an XML file; its errors carry the path. A file of
    up to 2 MiB is read whole and converted at once; a larger one is
    converted as it is read, so that memory holds little more than the str
    (slower: a stream's pieces are gathered into the str), and Ctrl-C
    stops it. iter_records() and convert_file_to() hold neither."""
    if not isinstance(path, (str, os.PathLike)):
        raise TypeError(f"convert_file() takes a path, not {type(path).__name__}")
    name = os.fspath(path)
    with open(path, "rb", buffering=0) as file:
        try:
            outcome = _getcode.convert_descriptor(file.fileno())
        except OSError as error:
            raise type(error)(error.errno, error.strerror, name) from None
    return _stream(outcome, from_bytes=True, path=name)


# --- converting as the document is read -------------------------------------

Source = Union[str, "os.PathLike[str]", IO[bytes]]


def _failed(path: Optional[str]) -> "Callable[[_Failure], NoReturn]":
    def fail(outcome: _Failure) -> NoReturn:
        _stream(outcome, from_bytes=True, path=path)
        raise AssertionError("a failure without its error")  # pragma: no cover

    return fail


def _opened(source: Source, caller: str) -> Tuple[IO[bytes], bool, Optional[str]]:
    """The binary file to read, whether it is ours to close, and its path."""
    if isinstance(source, (str, os.PathLike)):
        name = os.fspath(source)
        try:
            return open(source, "rb", buffering=0), True, name
        except OSError as error:
            raise type(error)(error.errno, error.strerror, name) from None
    read = getattr(source, "read", None)
    if not callable(read) or isinstance(source, (bytes, bytearray, memoryview)):
        raise TypeError(
            f"{caller}() takes a path or a binary file, not {type(source).__name__}"
        )
    if isinstance(source, io.TextIOBase):
        raise TypeError(f"{caller}() takes a binary file, not a text one")
    return source, False, None


def _reading(file: IO[bytes]) -> Tuple[Callable[[int], bytes], Optional[Callable[[int], int]], int]:
    """read, seek (when the file can be read again from its start) and its
    length (0 when unknown), as the module takes them. A file is read from
    where it stands; it is read again only from its start."""
    seek: Optional[Callable[[int], int]] = None
    total = 0
    try:
        if file.seekable() and file.tell() == 0:
            seek = file.seek
            total = os.fstat(file.fileno()).st_size
    except (OSError, AttributeError, ValueError, io.UnsupportedOperation):
        pass
    return file.read, seek, total


def iter_records(source: Source) -> Iterator[Record]:
    """Yields the records of a document's stream while the document is
    converted: the records of records(convert_file(path)), and the same
    errors, in memory that does not grow with the document. The source is a
    path or a binary file object, read a MiB at a time from where it stands
    (a file at its start is read again there to show the line of a fault).

    The records of a document that turns out not to convert are yielded
    before its error is raised (ParseError, DecodingError or Error, as
    convert_file() raises it, after the records made before the fault):
    treat them as provisional until the iteration has ended. Bytes that do
    not decode anywhere in the file outrank a fault of the document before
    them, so the error may name a place after records that were yielded.

    Memory holds a chunk of the file, the record being read and the
    library's stream state; a text or value of 100,000 units or more that
    begins with a digit has a length prefix that may read wider, and the
    stream is held from that record to its end to read it as records()
    does. Ctrl-C stops the conversion (KeyboardInterrupt) within about a
    MiB of input or output. The conversion runs without the GIL; making
    the records takes it."""
    file, ours, name = _opened(source, "iter_records")
    try:
        read, seek, total = _reading(file)
        yield from _getcode.RecordStream(
            read, seek, total, Record, StreamError, AmbiguousStreamError, _failed(name)
        )
    finally:
        if ours:
            file.close()


def _temporary_beside(target: str) -> Tuple[int, str]:
    """A new file in target's folder, made as open() makes one (the umask
    applies), open for writing."""
    folder, base = os.path.split(os.path.abspath(target))
    flags = os.O_WRONLY | os.O_CREAT | os.O_EXCL | getattr(os, "O_BINARY", 0)
    while True:
        name = os.path.join(folder, f".{base}.{os.urandom(6).hex()}.tmp")
        try:
            return os.open(name, flags, 0o666), name
        except FileExistsError:
            continue


def convert_file_to(source: Source, out_path: "Union[str, os.PathLike[str]]") -> None:
    """Converts a document (a path or a binary file object, as iter_records()
    takes it) and writes its stream to out_path as UTF-8, as xml2code -o
    writes it (no line end after it), neither held whole. It is written to a
    temporary file beside out_path, renamed to out_path once the whole
    stream is written; on any error that file is removed and out_path left
    as it was. Errors as convert_file() raises them; Ctrl-C stops it."""
    file, ours, name = _opened(source, "convert_file_to")
    target = os.fspath(out_path)
    try:
        read, seek, total = _reading(file)
        descriptor, temporary = _temporary_beside(target)
        try:
            try:
                outcome = _getcode.convert_to_descriptor(read, seek, total, descriptor)
            finally:
                os.close(descriptor)
            if outcome is not None:
                _failed(name)(outcome)
            os.replace(temporary, target)
        except BaseException:
            os.unlink(temporary)
            raise
    finally:
        if ours:
            file.close()


# --- reading streams --------------------------------------------------------

Stream = Union[str, IO[str]]


def _stream_text(stream: Stream, caller: str) -> str:
    if isinstance(stream, str):
        return stream
    wanted = "the stream as str or a text file"
    if _is_bytes_like(stream):
        raise TypeError(f"{caller}() takes {wanted}, not {type(stream).__name__}")
    text = _read(stream, caller, wanted)
    if isinstance(text, bytes):
        raise TypeError(
            f"{caller}() takes a text file, not a binary one: open the stream "
            "with encoding='utf-8' and newline='' (which keeps its CRs)"
        )
    return text


def records(stream: Stream) -> Iterator[Record]:
    """Yields the records of a code stream; StreamError at the first fault.

    The stream is a str, as convert() returns it, or a text file, read
    whole (open it with newline='': a text may hold CRs, which universal
    newlines would turn into LFs); anything else is a TypeError (decode
    UTF-16 bytes first, e.g. with data.decode("utf-16-le",
    "surrogatepass")). One LF after the stream is taken as its end, as
    code2xml takes it: xml2code ends each stream it writes on standard
    output with one. Offsets and lengths count UTF-16 units: a character
    beyond the BMP is two, whether the str holds it as one character or as
    its two surrogates, and the records are the same either way. Names and
    values hold surrogates that pair as one character; a surrogate that
    pairs with none stays as it is.

    A length prefix is six digits, wider for fields of 1,000,000 units or
    more, with nothing to mark the width. The one choice of widths that makes
    a valid stream is taken; a stream with more than one raises
    AmbiguousStreamError at the prefix where they split (after the records
    they share), and of a stream with none the fault furthest in is raised.
    The rule in full is in getcode_reader.hpp, the C++ reader that reads
    here. Reading takes time linear in the stream's length.
    """
    text = _stream_text(stream, "records")
    return _getcode.Reader(text, Record, StreamError, AmbiguousStreamError)


_SURROGATE = re.compile("[\ud800-\udfff]")


# --- writing documents ------------------------------------------------------

# Names are asked of expat, the library's own parser (without namespace
# processing, so a colon is an ordinary name character), not of tables kept
# here: "<NAME/>" must parse as one element named exactly NAME, without
# attributes. It goes in as UTF-16, as the library gives it: expat's tables
# for UTF-8 input differ (U+00B5 is a name only in UTF-16). Each distinct
# name is asked once per stream.
from xml.parsers import expat as _expat  # noqa: E402


def _parses_as_name(name: str) -> bool:
    if _SURROGATE.search(name):  # fields join pairs: this one is unpaired
        return False
    seen = []
    parser = _expat.ParserCreate("UTF-16LE")
    parser.StartElementHandler = lambda element, attributes: seen.append((element, attributes))
    try:
        parser.Parse(("<" + name + "/>").encode("utf-16-le"), True)
    except _expat.ExpatError:
        return False
    return seen == [(name, {})]


# Characters XML 1.0 cannot hold, even as references; unpaired surrogates too.
_NOT_XML = re.compile("[^\t\n\r\x20-\ud7ff\ue000-\ufffd\U00010000-\U0010ffff]")
_BLANK = re.compile("[ \t\n\r]+")
_TEXT_ESCAPES = str.maketrans({"&": "&amp;", "<": "&lt;", ">": "&gt;", "\r": "&#13;"})
_VALUE_ESCAPES = str.maketrans(
    {
        "&": "&amp;",
        "<": "&lt;",
        ">": "&gt;",
        '"': "&quot;",
        "\t": "&#9;",
        "\n": "&#10;",
        "\r": "&#13;",
    }
)


def _quoted(name: str, shown: int = 40) -> str:
    """A name as a message shows it: escaped, one line, and cut short."""
    units = len(name.encode("utf-16-le", "surrogatepass")) // 2
    if len(name) <= shown:
        return repr(name)
    return f"{name[:shown]!r}\u2026 ({units} units)"


def _check_name(name: str, offset: int, known: Set[str]) -> None:
    if name in known:
        return
    if not name or not _parses_as_name(name):
        raise StreamError(offset, f"{_quoted(name)} is not an XML name")
    known.add(name)


class _StartTags:
    """The library's rules for a start tag, across records: no attribute
    twice (names as written), and every prefix (the name up to its first
    colon) bound by an xmlns:prefix with a non-empty value on the element
    itself or one around it; xml is always bound, an empty value unbinds."""

    def __init__(self) -> None:
        # (name, offset, [(name, value, offset)])
        self.pending: Optional[Tuple[str, int, List[Tuple[str, str, int]]]] = None
        # prefix -> its declarations in scope, innermost last
        self.bindings: Dict[str, List[bool]] = {}
        self.declared: List[List[str]] = []  # per open element, the prefixes it declared

    def begin(self, name: str, offset: int) -> None:
        self.pending = (name, offset, [])

    def finish(self) -> None:
        assert self.pending is not None
        name, offset, attributes = self.pending
        self.pending = None
        prefixes = []
        for attribute, value, _ in attributes:
            if attribute.startswith("xmlns:"):
                prefix = attribute[6:]
                self.bindings.setdefault(prefix, []).append(bool(value))
                prefixes.append(prefix)
        self.declared.append(prefixes)
        # The first fault in stream order.
        self._check_prefix(name, offset)
        seen = set()
        for attribute, _, at in attributes:
            if attribute in seen:
                raise StreamError(at, f"repeated attribute {_quoted(attribute)}: the element has it already")
            seen.add(attribute)
            if not attribute.startswith("xmlns:"):
                self._check_prefix(attribute, at)

    def close(self) -> None:
        for prefix in self.declared.pop():
            scope = self.bindings[prefix]
            scope.pop()
            if not scope:
                del self.bindings[prefix]

    def _check_prefix(self, name: str, offset: int) -> None:
        prefix, colon, _ = name.partition(":")
        if not colon or prefix == "xml":
            return
        scope = self.bindings.get(prefix)
        if not scope or not scope[-1]:
            raise StreamError(
                offset,
                f"unbound prefix {_quoted(prefix)} in {_quoted(name)}: "
                "no declaration of it with a value is in scope",
            )


def _check_characters(text: str, offset: int) -> None:
    bad = _NOT_XML.search(text)
    if bad:
        raise StreamError(offset, f"U+{ord(bad.group()):04X} cannot be written in XML")


def to_xml(stream: Stream, indent: bool = False) -> str:
    """An XML document that converts back to exactly this stream, ending
    with a line end; with indent, each child element on a line of its own.
    The stream is taken as records() takes it.

    StreamError for a broken stream or one that no document the library
    accepts gives: a name its parser does not take as a name, a prefix no
    xmlns:prefix in scope binds, an attribute twice in one element, a
    character XML cannot hold, an empty text, or text of white space only
    outside xml:space="preserve" (the library drops such text). Comments, processing instructions, CDATA sections, the DTD
    and the text the stream leaves out do not come back.
    """
    out: List[str] = []
    write = out.append
    preserve = [False]  # xml:space="preserve" in scope, per open element
    start_open = False  # an element's start tag is waiting for its '>'
    has_children: List[bool] = []
    known: Set[str] = set()  # names found valid
    tags = _StartTags()
    for kind, name, value, depth, offset in records(stream):
        if tags.pending is not None and kind != "A":
            tags.finish()
        if kind == "N":
            _check_name(name, offset, known)
            tags.begin(name, offset)
            if start_open:
                write(">")
            if has_children:
                has_children[-1] = True
            if indent and depth > 1:
                write("\n" + "  " * (depth - 1))
            write("<" + name)
            start_open = True
            has_children.append(False)
            preserve.append(preserve[-1])
        elif kind == "A":
            _check_name(name, offset, known)
            _check_characters(value, offset)
            assert tags.pending is not None  # records() puts 'A' after 'N'
            tags.pending[2].append((name, value, offset))
            if name == "xml:space":
                preserve[-1] = value == "preserve"
            write(f' {name}="{value.translate(_VALUE_ESCAPES)}"')
        elif kind == "T":
            _check_characters(value, offset)
            if not value:
                raise StreamError(offset, "empty text: no document gives it")
            if not preserve[-1] and _BLANK.fullmatch(value):
                raise StreamError(
                    offset,
                    "text of white space only outside xml:space=\"preserve\": "
                    "no document gives it",
                )
            write(">" + value.translate(_TEXT_ESCAPES))
            start_open = False
        else:
            if start_open:
                write("/>")
            else:
                if indent and has_children[-1]:
                    write("\n" + "  " * (depth - 1))
                write(f"</{name}>")
            start_open = False
            has_children.pop()
            preserve.pop()
            tags.close()
    write("\n")
    return "".join(out)
