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
"""

import os
import re
from typing import Dict, Iterator, List, NamedTuple, Optional, Set, Tuple, Union

from . import _getcode

__version__: str = _getcode.__version__

__all__ = [
    "convert",
    "convert_file",
    "records",
    "to_xml",
    "Record",
    "Error",
    "ParseError",
    "DecodingError",
    "StreamError",
    "AmbiguousStreamError",
]


class Error(Exception):
    """A document the library could not convert (e.g. out of memory)."""


class ParseError(Error, ValueError):
    """A document that does not parse: the library's reason, the line, the
    column and offset of the fault (in UTF-16 code units, as the library
    counts them: a character beyond the BMP counts two), and the excerpt.
    `path` is the file's, from convert_file(). Also a ValueError, as a text
    that holds U+0000 is."""

    def __init__(
        self,
        reason: str,
        line: int,
        excerpt: str,
        column: int = 0,
        offset: int = 0,
        path: Optional[str] = None,
    ):
        where = f"{path}: " if path is not None else ""
        super().__init__(f"{where}line {line}, column {column}: {reason}: {excerpt}")
        self.reason = reason
        self.line = line
        self.excerpt = excerpt
        self.column = column
        self.offset = offset
        self.path = path


class DecodingError(Error):
    """Bytes that cannot be read as the encoding the document itself names:
    the reason and the byte offset (from 0) of the first fault."""

    def __init__(self, reason: str, offset: int, path: Optional[str] = None):
        where = f"{path}: " if path is not None else ""
        super().__init__(f"{where}byte {offset}: {reason}")
        self.reason = reason
        self.offset = offset
        self.path = path


class StreamError(Error, ValueError):
    """A code stream whose structure is broken, at a unit offset; from
    to_xml(), also a stream that no document gives."""

    def __init__(self, offset: int, message: str):
        super().__init__(f"unit {offset}: {message}")
        self.offset = offset
        self.message = message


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

# getcode.h's GetCodeStatus values this module tells apart.
_CONVERTED = 0
_DECODING_STATUSES = (6, 7, 8)  # invalid bytes, unknown encoding, U+0000

# The library's reports show this many units of the line where a document
# fails; ParseError's excerpt is the same.
_EXCERPT_UNITS = 40
_ZERO_UNIT = "U+0000 is not allowed in XML"


def _outcome(result: Tuple[int, str, str, int, int, int, int], source: Optional[bytes]) -> str:
    """The stream, or the exception the library's outcome calls for; the
    excerpt from `source` (UTF-16LE), else from the library's report."""
    status, written, reason, line, column, offset, byte_offset = result
    if status == _CONVERTED:
        return written
    if status in _DECODING_STATUSES:
        # The report names the encoding as the file spells it.
        raise DecodingError(written[len("Error:") :], byte_offset)
    if line == 0:
        raise Error(reason)
    if source is None:
        # The report ends with the start of the line of the fault.
        excerpt = written.partition("\r\nLine: ")[2].partition("\r\n")[2]
    else:
        excerpt = _excerpt(source, column, offset)
    raise ParseError(reason, line, excerpt, column, offset)


def convert(xml: Union[str, bytes, bytearray, memoryview]) -> str:
    """The code stream of one XML document; ParseError when it does not
    parse. Bytes are decoded by the library, as xml2code has it decode a
    file: a byte-order mark, else the encoding the declaration names (those
    the library's platform reads), else UTF-8; DecodingError names the byte
    offset of the first fault. A text that holds U+0000 is a ParseError at
    that character (the library would read only up to it). Anything else is
    a TypeError."""
    if isinstance(xml, (bytes, bytearray, memoryview)):
        return _outcome(_getcode.convert_bytes(bytes(xml)), None)
    if not isinstance(xml, str):
        raise TypeError(
            f"convert() takes the document as str or bytes-like, not {type(xml).__name__}"
        )
    source = xml.encode("utf-16-le", "surrogatepass") + b"\0\0"
    zero = xml.find("\0")
    if zero >= 0:
        raise _zero_unit(xml, zero, source)
    return _outcome(_getcode.convert_text(source), source)


def _zero_unit(xml: str, at: int, source: bytes) -> ParseError:
    """ParseError for the U+0000 at character `at`, placed as the library
    places faults: lines end at CR, LF and CR LF; columns and offsets count
    UTF-16 units from 1 and 0."""
    before = xml[:at]
    line = 1 + len(re.findall("\r\n|\r|\n", before))
    start = max(before.rfind("\n"), before.rfind("\r")) + 1
    offset = len(before.encode("utf-16-le", "surrogatepass")) // 2
    column = 1 + len(before[start:].encode("utf-16-le", "surrogatepass")) // 2
    return ParseError(_ZERO_UNIT, line, _excerpt(source, column, offset), column, offset)


def _excerpt(source: bytes, column: int, offset: int) -> str:
    """The start of the line of the fault, from the UTF-16LE text the library
    read: at most _EXCERPT_UNITS units, never ending inside a surrogate pair."""
    start = 2 * (offset - (column - 1))
    units: List[int] = []
    at = start
    while at + 1 < len(source) and len(units) <= _EXCERPT_UNITS:
        unit = source[at] | source[at + 1] << 8
        if unit in (0, 0x0A, 0x0D):
            break
        units.append(unit)
        at += 2
    kept = units[:_EXCERPT_UNITS]
    if (
        len(units) > _EXCERPT_UNITS
        and 0xD800 <= kept[-1] <= 0xDBFF
        and 0xDC00 <= units[_EXCERPT_UNITS] <= 0xDFFF
    ):
        kept.pop()
    return b"".join(unit.to_bytes(2, "little") for unit in kept).decode(
        "utf-16-le", "surrogatepass"
    )


def convert_file(path: "Union[str, os.PathLike[str]]") -> str:
    """The code stream of an XML file; its errors carry the path."""
    if not isinstance(path, (str, os.PathLike)):
        raise TypeError(f"convert_file() takes a path, not {type(path).__name__}")
    with open(path, "rb") as file:
        data = file.read()
    name = os.fspath(path)
    try:
        return convert(data)
    except DecodingError as error:
        raise DecodingError(error.reason, error.offset, name) from None
    except ParseError as error:
        raise ParseError(
            error.reason, error.line, error.excerpt, error.column, error.offset, name
        ) from None


# --- reading streams --------------------------------------------------------


def records(stream: str) -> Iterator[Record]:
    """Yields the records of a code stream; StreamError at the first fault.

    The stream is a str, as convert() returns it; anything else is a
    TypeError (decode UTF-16 bytes first, e.g. with
    data.decode("utf-16-le", "surrogatepass")). Offsets and lengths count
    UTF-16 units: a character beyond the BMP is two, whether the str holds it
    as one character or as its two surrogates, and the records are the same
    either way. Names and values hold surrogates that pair as one character;
    a surrogate that pairs with none stays as it is.

    A length prefix is six digits, wider for fields of 1,000,000 units or
    more, with nothing to mark the width. The one choice of widths that makes
    a valid stream is taken; a stream with more than one raises
    AmbiguousStreamError at the prefix where they split (after the records
    they share), and of a stream with none the fault furthest in is raised.
    The rule in full is in getcode_reader.hpp, the C++ reader that reads
    here. Reading takes time linear in the stream's length.
    """
    if not isinstance(stream, str):
        raise TypeError(
            f"records() takes the stream as str, not {type(stream).__name__}"
        )
    return _getcode.Reader(stream, Record, StreamError, AmbiguousStreamError)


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


def to_xml(stream: str, indent: bool = False) -> str:
    """An XML document that converts back to exactly this stream, ending
    with a line end; with indent, each child element on a line of its own.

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
