"""Converts XML documents to getcode code streams, and reads streams back.

    >>> import getcode
    >>> getcode.convert('<a x="1"><b>hi</b><c/></a>')
    'N000001aA000001x0000011N000001bT000002hiDN000001cDD'
    >>> [r.kind for r in getcode.records(_)]
    ['N', 'A', 'N', 'T', 'D', 'N', 'D', 'D']
    >>> getcode.to_xml('N000001aA000001x0000011N000001bT000002hiDN000001cDD')
    '<a x="1"><b>hi</b><c/></a>\\n'

convert() takes a document as text, or as the bytes of an XML file, which it
decodes as xml2code does; convert_file() reads a file. records() reads a
stream back record by record; to_xml() writes a document that converts back
to the very same stream.

The shared library is found through the GETCODE_LIBRARY environment variable
(a path to the file), else in the library folder this copy was built or
installed with, else next to this module, else by the system's loader.
Standard library only (ctypes).
"""

import array
import bisect
import codecs
import ctypes
import os
import re
import sys
from typing import Iterator, List, NamedTuple, Optional, Tuple, Union

# Both written in by CMake: the project's version, and the folder of the
# library this copy goes with (relative to this file when installed).
__version__ = "@PROJECT_VERSION@"
_LIBRARY_FOLDER = "@GETCODE_PYTHON_LIBRARY_FOLDER@"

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


class ParseError(Error):
    """A document that does not parse: the library's reason, the line, the
    column and offset of the fault (in UTF-16 code units, as the library
    counts them: a character beyond the BMP counts two), and the excerpt.
    `path` is the file's, from convert_file()."""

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


# --- the library ------------------------------------------------------------

_NAMES = ("libgetcode.so.1", "libgetcode.so", "libgetcode.dylib", "getcode.dll")


def _library_path() -> str:
    explicit = os.environ.get("GETCODE_LIBRARY")
    if explicit:
        return explicit
    here = os.path.dirname(os.path.abspath(__file__))
    folders = [here]
    if not _LIBRARY_FOLDER.startswith("@"):  # configured by CMake
        folders.insert(0, os.path.join(here, _LIBRARY_FOLDER))
    for folder in folders:
        for name in _NAMES:
            candidate = os.path.join(folder, name)
            if os.path.exists(candidate):
                return candidate
    # Elsewhere: the system's loader finds the library by its soname.
    return _NAMES[0]


_library = None


class _Location(ctypes.Structure):
    _fields_ = [
        ("line", ctypes.c_size_t),
        ("column", ctypes.c_size_t),
        ("offset", ctypes.c_size_t),
    ]


def _load():
    # Loaded on first use, so that importing never fails for want of it.
    global _library
    if _library is None:
        path = _library_path()
        try:
            library = ctypes.CDLL(path)
        except OSError as failure:
            raise Error(
                f"the getcode library could not be loaded from {path!r} ({failure});"
                " set GETCODE_LIBRARY to the path of libgetcode.so.1"
            ) from failure
        library.GetCodeEx.argtypes = [
            ctypes.c_void_p,
            ctypes.c_void_p,
            ctypes.c_size_t,
            ctypes.POINTER(ctypes.c_size_t),
        ]
        library.GetCodeEx.restype = ctypes.c_bool
        library.GetCodeLocated.argtypes = library.GetCodeEx.argtypes + [
            ctypes.POINTER(_Location)
        ]
        library.GetCodeLocated.restype = ctypes.c_bool
        _library = library
    return _library


def _text(units: bytes) -> str:
    return units.decode("utf-16-le", "surrogatepass")


# --- decoding files ---------------------------------------------------------

_MARKS = (
    (b"\xef\xbb\xbf", "UTF-8", "utf-8"),
    (b"\xff\xfe", "UTF-16LE", "utf-16-le"),
    (b"\xfe\xff", "UTF-16BE", "utf-16-be"),
)
_UTF16_NAMES = ("UTF-16", "UTF-16LE", "UTF-16BE", "UTF16", "UCS-2")


def _declaration_text(data: bytes, first: int, step: int) -> str:
    """The declaration's bytes read as ASCII: every byte, or every second one
    of a UTF-16 file (the other being 0), up to "?>"; 512 at most."""
    text = data[first : first + 512 * step : step].decode("latin-1")
    end = text.find("?>")
    return text if end < 0 else text[: end + 2]


def _declared_encoding(text: str) -> Optional[str]:
    """The value of encoding="..." in an XML declaration, read as xml2code
    reads it."""
    if not text.startswith("<?xml") or len(text) < 6 or text[5] not in " \t\n\r":
        return None
    end = text.find("?>")
    if end < 0:
        return None
    declaration = text[:end]
    at = declaration.find("encoding")
    if at < 0:
        return None
    match = re.match(r"[ \t\n\r]*=[ \t\n\r]*(['\"])", declaration[at + 8 :])
    if not match:
        return None
    start = at + 8 + match.end()
    close = declaration.find(match.group(1), start)
    return None if close < 0 else declaration[start:close]


def _choose_encoding(data: bytes) -> Tuple[str, str, int]:
    """(name as the file gives it, Python codec, bytes to skip)."""
    for mark, name, codec in _MARKS:
        if data.startswith(mark):
            utf8 = name == "UTF-8"
            first = len(mark) if utf8 or name == "UTF-16LE" else len(mark) + 1
            declared = _declared_encoding(
                _declaration_text(data, first, 1 if utf8 else 2)
            )
            if declared is not None and (
                declared.upper() != "UTF-8"
                if utf8
                else declared.upper() not in _UTF16_NAMES
            ):
                raise DecodingError(
                    f"declares {declared} but its byte-order mark is {name}", 0
                )
            return name, codec, len(mark)
    # UTF-16 without a mark shows itself by "<?" with zero bytes beside it.
    little = data.startswith(b"<\0?\0")
    if little or data.startswith(b"\0<\0?"):
        name = "UTF-16LE" if little else "UTF-16BE"
        declared = _declared_encoding(_declaration_text(data, 0 if little else 1, 2))
        if declared is not None and declared.upper() not in _UTF16_NAMES:
            raise DecodingError(f"declares {declared} but is {name}", 0)
        return name, name.lower().replace("utf-16", "utf-16-"), 0
    declared = _declared_encoding(_declaration_text(data, 0, 1))
    if declared is None:
        return "UTF-8", "utf-8", 0
    if declared.upper() in _UTF16_NAMES:
        raise DecodingError(f"declares {declared} but has no byte-order mark", 0)
    try:
        codec = codecs.lookup(declared)
    except LookupError:
        raise DecodingError(f"unknown encoding '{declared}'", 0) from None
    if not getattr(codec, "_is_text_encoding", True):  # base64, rot13, ...
        raise DecodingError(f"unknown encoding '{declared}'", 0)
    return declared, codec.name, 0


def _zero_offset(text: str, data: bytes, skip: int, codec: str) -> Optional[int]:
    """The byte offset of the first U+0000: two bytes a unit in UTF-16, one
    zero byte in the ASCII-based encodings."""
    unit = text.find("\0")
    if unit < 0:
        return None
    if codec.startswith("utf-16"):
        return skip + len(text[:unit].encode("utf-16-le", "surrogatepass"))
    return data.find(b"\0", skip)


def _decode_document(data: bytes) -> str:
    """An XML file's bytes as text, as xml2code reads them: a byte-order mark
    decides, else the encoding the declaration names (through Python's
    codecs), else UTF-8. Strict: the first fault is a DecodingError."""
    name, codec, skip = _choose_encoding(data)
    body = data[skip:]
    try:
        text = body.decode(codec)
    except UnicodeDecodeError as error:
        # A U+0000 before the bad bytes is the first fault of the file.
        before = body[: error.start].decode(codec, "replace")
        zero = _zero_offset(before, data, skip, codec)
        if zero is not None:
            raise DecodingError("U+0000 is not allowed in XML", zero) from None
        if error.end >= len(body) and error.reason in (
            "unexpected end of data",
            "truncated data",
        ):
            raise DecodingError(
                f"incomplete {name} sequence at the end", skip + error.start
            ) from None
        raise DecodingError(f"invalid {name} bytes", skip + error.start) from None
    zero = _zero_offset(text, data, skip, codec)
    if zero is not None:
        raise DecodingError("U+0000 is not allowed in XML", zero)
    if skip == 0 and text.startswith("\ufeff"):
        text = text[1:]
    return text


# --- converting -------------------------------------------------------------


def convert(xml: Union[str, bytes, bytearray, memoryview]) -> str:
    """The code stream of one XML document; ParseError when it does not
    parse. Bytes are decoded first, as xml2code decodes a file (DecodingError
    names the byte offset of the first fault)."""
    if not isinstance(xml, str):
        xml = _decode_document(bytes(xml))
    if "\0" in xml:
        # The library reads up to the first U+0000: never convert half silently.
        raise ValueError("U+0000 in the document")
    library = _load()
    source = ctypes.create_string_buffer(
        xml.encode("utf-16-le", "surrogatepass") + b"\0\0"
    )
    needed = ctypes.c_size_t(0)
    library.GetCodeEx(source, None, 0, ctypes.byref(needed))
    output = ctypes.create_string_buffer(max(needed.value, 1) * 2)
    where = _Location()
    complete = library.GetCodeLocated(
        source, output, needed.value, ctypes.byref(needed), ctypes.byref(where)
    )
    written = _text(output.raw[: needed.value * 2])
    if complete:
        return written
    report = written.rstrip("\0")
    if report.startswith("Error:"):
        report = report[len("Error:") :]
    reason, marker, rest = report.partition("\r\nLine: ")
    if not marker:
        raise Error(reason)
    number, _, excerpt = rest.partition("\r\n")
    raise ParseError(reason, int(number), excerpt, where.column, where.offset)


def convert_file(path: Union[str, os.PathLike]) -> str:
    """The code stream of an XML file; its errors carry the path."""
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
#
# Streams are read as UTF-16 units: lengths and offsets count units, and a
# character beyond the BMP is two. They are read from a str whose characters
# are the units: the stream itself when it has no character beyond the BMP,
# else a copy that holds each such character as its two surrogates, whose
# fields are joined back into characters.

_ATTRIBUTES, _CHILDREN, _TEXT = 0, 1, 2  # what the innermost element has had
_READ, _FORK, _FAULT = 0, 1, 2  # how a step ends
_NOWHERE = float("inf")
# The lengths of the common short fields by their prefix: one look-up checks
# the six digits and reads them, and a first "0" means no wider reading.
_SHORT_LENGTHS = {f"{length:06d}": length for length in range(1000)}

_EMPTY = "empty stream: expected an element start 'N'"
_UNCLOSED = "element not closed at the end of the stream"
_AMBIGUOUS = "ambiguous length prefix: readings of different widths give valid streams"


def _as_units(stream: str) -> Tuple[str, List[int]]:
    """The stream with one character a unit, and where that copy holds
    surrogates (none when the stream itself will do)."""
    if stream.isascii():  # known without a look at the characters
        return stream, []
    try:
        data = stream.encode("utf-16-le")  # strict is quicker, when it can
    except UnicodeEncodeError:  # unpaired surrogates
        data = stream.encode("utf-16-le", "surrogatepass")
    if len(data) == 2 * len(stream):
        return stream, []
    units = array.array("H")
    units.frombytes(data)
    if sys.byteorder == "big":
        units.byteswap()
    wide = array.array("I", units)  # a unit to each 32-bit code point
    if sys.byteorder == "big":
        wide.byteswap()
    units_text = wide.tobytes().decode("utf-32-le", "surrogatepass")
    return units_text, [match.start() for match in _SURROGATE.finditer(units_text)]


_SURROGATE = re.compile("[\ud800-\udfff]")


def _join(units: str) -> str:
    """Surrogates that pair, as one character each."""
    return units.encode("utf-16-le", "surrogatepass").decode("utf-16-le", "surrogatepass")


def _is_digit(unit: str) -> bool:
    return "0" <= unit <= "9"  # ASCII only, unlike str.isdigit


class _Walk:
    """The structure check one field at a time, for faults and for prefixes
    with several readings; mirrors include/getcode_reader.hpp, whose header
    states the rule. A state is (unit offset, depth, phase, value next)."""

    __slots__ = ("units", "size")

    def __init__(self, units: str):
        self.units = units
        self.size = len(units)

    @staticmethod
    def finished(state) -> bool:
        return state[1] == 0 and state[0] > 0

    def widths(self, at: int) -> List[int]:
        """The readings of a prefix that forks, narrowest first."""
        units = self.units
        available = self.size - at
        length = int(units[at : at + 6])
        widths = [6]
        for width in range(7, min(19, available) + 1):
            unit = units[at + width - 1]
            if not _is_digit(unit):
                break
            length = length * 10 + int(unit)
            if length > available - width:  # wider only grows
                break
            widths.append(width)
        return widths

    def field(self, at: int, width: int):
        """(_READ, start, stop) of the field at `at`, read with `width`
        digits; with width 0, (_FORK, at) where the prefix has several
        readings; or (_FAULT, at, message)."""
        units = self.units
        available = self.size - at
        for i in range(6):
            if i == available:
                return _FAULT, at, "length prefix runs past the end of the stream"
            if not _is_digit(units[at + i]):
                return _FAULT, at, "length prefix is not six digits"
        length = int(units[at : at + 6])
        if width == 0:
            if units[at] != "0" and available > 6 and _is_digit(units[at + 6]):
                if length * 10 + int(units[at + 6]) <= available - 7:
                    return _FORK, at
            width = 6
        if width > 6:
            length = int(units[at : at + width])
        if length > available - width:
            return _FAULT, at, "field runs past the end of the stream"
        return _READ, at + width, at + width + length

    def step(self, state, width: int):
        """One record, or the value after an attribute's name: (_READ, next
        state, tag, field start, field stop), (_FORK, at) or (_FAULT, at,
        message); tag 'V' is an attribute's value."""
        pos, depth, phase, value_next = state
        if value_next:
            read = self.field(pos, width)
            if read[0] != _READ:
                return read
            return _READ, (read[2], depth, phase, False), "V", read[1], read[2]
        if pos >= self.size:
            return _FAULT, pos, _EMPTY if pos == 0 else _UNCLOSED
        tag = self.units[pos]
        if tag == "N":
            if depth and phase == _TEXT:
                return _FAULT, pos, "element start 'N' beside a text record"
            read = self.field(pos + 1, width)
            if read[0] != _READ:
                return read
            return _READ, (read[2], depth + 1, _ATTRIBUTES, False), "N", read[1], read[2]
        if tag == "A":
            if not depth:
                return _FAULT, pos, "attribute 'A' outside any element"
            if phase != _ATTRIBUTES:
                return _FAULT, pos, "attribute 'A' after the element's content"
            read = self.field(pos + 1, width)
            if read[0] != _READ:
                return read
            return _READ, (read[2], depth, phase, True), "A", read[1], read[2]
        if tag == "T":
            if not depth:
                return _FAULT, pos, "text 'T' outside any element"
            if phase == _CHILDREN:
                return _FAULT, pos, "text 'T' beside child elements"
            if phase == _TEXT:
                return _FAULT, pos, "second text 'T' in one element"
            read = self.field(pos + 1, width)
            if read[0] != _READ:
                return read
            return _READ, (read[2], depth, _TEXT, False), "T", read[1], read[2]
        if tag == "D":
            if not depth:
                return _FAULT, pos, "element end 'D' without an element start"
            if depth == 1 and pos + 1 != self.size:
                return _FAULT, pos + 1, "data after the end of the stream"
            return _READ, (pos + 1, depth - 1, _CHILDREN, False), "D", pos, pos
        if " " <= tag < "\x7f":
            return _FAULT, pos, f"unknown record tag '{tag}'"
        return _FAULT, pos, f"unknown record tag U+{ord(tag):04X}"


def _narrower(a, b) -> bool:
    """Of two readings, the one with narrower prefixes, which stands for both
    where they share a fault or a path."""
    return [width for _, width in a] < [width for _, width in b]


def _merge(into, other) -> None:
    """Two paths in one state: [state, count, choices, split]."""
    into[1] = min(2, into[1] + other[1])
    into[3] = min(into[3], other[3])
    # They took the same widths up to the first prefix where they differ.
    for mine, theirs in zip(into[2], other[2]):
        if mine != theirs:
            into[3] = min(into[3], mine[0])
            break
    if _narrower(other[2], into[2]):
        into[2] = other[2]


def _remove(paths, index) -> None:
    last = paths.pop()
    if index < len(paths):
        paths[index] = last


def _explore(walk: _Walk, start):
    """Follows every reading of the prefix that forks at `start` side by
    side, the path furthest behind first; returns the widths to take, as
    [(offset, width)], and the offset where valid readings split, if any."""
    live = [[start, 1, (), _NOWHERE]]
    furthest = None  # (offset, choices) of the furthest fault

    def fail(at, choices):
        nonlocal furthest
        if (
            furthest is None
            or at > furthest[0]
            or (at == furthest[0] and _narrower(choices, furthest[1]))
        ):
            furthest = (at, choices)

    while True:
        if not live:
            return list(furthest[1]), None
        # Unfinished paths before finished ones at the same offset.
        keys = [(path[0][0], walk.finished(path[0])) for path in live]
        nearest = keys.index(min(keys))
        for other in range(len(live) - 1, -1, -1):
            if other != nearest and live[other][0] == live[nearest][0]:
                _merge(live[nearest], live[other])
                _remove(live, other)
                if nearest == len(live):
                    nearest = other
        path = live[nearest]
        state, count, choices, split = path
        if walk.finished(state):
            # Every path left is here: the readings that make a valid stream.
            plan = [choice for choice in choices if choice[0] < split]
            return plan, (split if count > 1 else None)
        step = walk.step(state, 0)
        if step[0] == _READ:
            path[0] = step[1]
        elif step[0] == _FAULT:
            fail(step[1], choices)
            _remove(live, nearest)
        else:
            _remove(live, nearest)
            for width in walk.widths(step[1]):
                taken = choices + ((step[1], width),)
                read = walk.step(state, width)
                if read[0] == _FAULT:
                    fail(read[1], taken)
                else:
                    live.append([read[1], count, taken, split])
        # One reading left, past every failed one: read on along it, and a
        # fault it meets later is the furthest.
        if (
            len(live) == 1
            and live[0][1] == 1
            and not walk.finished(live[0][0])
            and (furthest is None or live[0][0][0] > furthest[0])
        ):
            return list(live[0][2]), None


class _Slow:
    """Reads the records the quick loop of records() leaves: faults, and
    prefixes with several readings, taken as planned."""

    def __init__(self, units: str, joined: bool):
        self.walk = _Walk(units)
        self.units = units
        self.joined = joined
        self.plan: List[Tuple[int, int]] = []
        self.taken = 0
        self.ambiguous_at = None

    def _advance(self, state):
        walk = self.walk
        step = walk.step(state, 0)
        if step[0] != _FORK:
            return step
        at = step[1]
        plan = self.plan
        if self.taken == len(plan) or plan[self.taken][0] != at:
            if at != self.ambiguous_at:
                self.plan, self.ambiguous_at = _explore(walk, state)
                plan = self.plan
                self.taken = 0
            if at == self.ambiguous_at:
                raise AmbiguousStreamError(at, _AMBIGUOUS)
        width = plan[self.taken][1] if self.taken < len(plan) else 6
        self.taken += 1
        return walk.step(state, width)

    def _field(self, start: int, stop: int) -> str:
        value = self.units[start:stop]
        return _join(value) if self.joined else value

    def record(self, state, open_count: int):
        """(tag, name, value, next state) of the record at state."""
        step = self._advance(state)
        if step[0] == _FAULT:
            message = step[2]
            if message == _UNCLOSED:
                message += f" ({open_count} open)"
            raise StreamError(step[1], message)
        _, state, tag, start, stop = step
        if tag == "A":
            name = self._field(start, stop)
            step = self._advance(state)
            if step[0] == _FAULT:
                raise StreamError(step[1], step[2])
            _, state, _, start, stop = step
            return "A", name, self._field(start, stop), state
        if tag == "N":
            return "N", self._field(start, stop), "", state
        if tag == "T":
            return "T", "", self._field(start, stop), state
        return "D", "", "", state


def _long_length(units: str, at: int) -> int:
    """The length of a field of 1,000 units or more, or -1 where the quick
    loop leaves the field to the walk: not six digits, or maybe wider."""
    digits = units[at : at + 6]
    if len(digits) != 6 or not (digits.isascii() and digits.isdigit()):
        return -1
    if digits[0] != "0" and "0" <= units[at + 6 : at + 7] <= "9":
        return -1
    return int(digits)


def records(stream: str) -> Iterator[Record]:
    """Yields the records of a code stream; StreamError at the first fault.

    Offsets and lengths count UTF-16 units. A length prefix is six digits,
    wider for fields of 1,000,000 units or more, with nothing to mark the
    width. The one choice of widths that makes a valid stream is taken; a
    stream with more than one raises AmbiguousStreamError at the prefix where
    they split (after the records they share), and of a stream with none the
    fault furthest in is raised. The rule in full is in getcode_reader.hpp.
    """
    units, surrogates = _as_units(stream)
    end = len(units)
    # A field that ends past `pending`, the next surrogate, is joined.
    pending = surrogates[0] if surrogates else _NOWHERE

    def after(stop):
        at = bisect.bisect_left(surrogates, stop)
        return surrogates[at] if at < len(surrogates) else _NOWHERE

    short = _SHORT_LENGTHS.get
    # Locals, as the loop runs once a record.
    new, record, long_length, join = tuple.__new__, Record, _long_length, _join
    ATTRIBUTES, CHILDREN, TEXT = _ATTRIBUTES, _CHILDREN, _TEXT
    slow = None
    names: List[str] = []
    push, pop = names.append, names.pop
    depth = 0
    phase = ATTRIBUTES
    p = 0  # offset of the next record
    # Each branch reads one record and goes on, or falls through to the walk.
    while True:
        tag = units[p] if p < end else ""
        if tag == "D":
            if depth > 1:
                depth -= 1
                phase = CHILDREN
                yield new(record, ("D", pop(), "", depth + 1, p))
                p += 1
                continue
            if depth and p + 1 == end:
                yield new(record, ("D", pop(), "", 1, p))
                return
        elif tag == "N":
            if not depth or phase != TEXT:
                start = p + 7
                length = short(units[p + 1 : start])
                if length is None:
                    length = long_length(units, p + 1)
                stop = start + length
                if length >= 0 and stop <= end:
                    name = units[start:stop]
                    if stop > pending:
                        name, pending = join(name), after(stop)
                    depth += 1
                    phase = ATTRIBUTES
                    push(name)
                    yield new(record, ("N", name, "", depth, p))
                    p = stop
                    continue
        elif tag == "T":
            if depth and phase == ATTRIBUTES:
                start = p + 7
                length = short(units[p + 1 : start])
                if length is None:
                    length = long_length(units, p + 1)
                stop = start + length
                if length >= 0 and stop <= end:
                    value = units[start:stop]
                    if stop > pending:
                        value, pending = join(value), after(stop)
                    phase = TEXT
                    yield new(record, ("T", "", value, depth, p))
                    p = stop
                    continue
        elif tag == "A":
            if depth and phase == ATTRIBUTES:
                start = p + 7
                length = short(units[p + 1 : start])
                if length is None:
                    length = long_length(units, p + 1)
                stop = start + length
                if length >= 0 and stop <= end:
                    value_start = stop + 6
                    value_length = short(units[stop:value_start])
                    if value_length is None:
                        value_length = long_length(units, stop)
                    value_stop = value_start + value_length
                    if value_length >= 0 and value_stop <= end:
                        name = units[start:stop]
                        value = units[value_start:value_stop]
                        if value_stop > pending:
                            name, value = join(name), join(value)
                            pending = after(value_stop)
                        yield new(record, ("A", name, value, depth, p))
                        p = value_stop
                        continue
        # A fault, or a prefix that may be wider than six digits.
        if slow is None:
            slow = _Slow(units, bool(surrogates))
        kind, name, value, state = slow.record((p, depth, phase, False), len(names))
        record_depth = state[1] if kind == "N" else depth
        if kind == "N":
            push(name)
        elif kind == "D":
            name = pop()
        yield new(Record, (kind, name, value, record_depth, p))
        p, depth, phase = state[0], state[1], state[2]
        if depth == 0:
            return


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


def _check_name(name: str, offset: int, known: set) -> None:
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

    def __init__(self):
        self.pending = None  # (name, offset, [(name, value, offset)])
        self.bindings = {}  # prefix -> its declarations in scope, innermost last
        self.declared = []  # per open element, the prefixes it declared

    def begin(self, name: str, offset: int) -> None:
        self.pending = (name, offset, [])

    def finish(self) -> None:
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
    known: set = set()  # names found valid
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
