"""Converts an XML document to its getcode code stream, and reads streams back.

    >>> import getcode
    >>> getcode.convert('<a x="1"><b>hi</b><c/></a>')
    'N000001aA000001x0000011N000001bT000002hiDN000001cDD'
    >>> [r.kind for r in getcode.records(_)]
    ['N', 'A', 'N', 'T', 'D', 'N', 'D', 'D']

The shared library is found through the GETCODE_LIBRARY environment variable
(a path to the file), else next to this module, else in the project's release
build, else by the system's loader (an installed library). Standard library
only (ctypes).
"""

import ctypes
import os
from typing import Iterator, NamedTuple, Optional

__all__ = ["convert", "records", "Record", "Error", "ParseError", "StreamError"]


class Error(Exception):
    """A document the library could not convert (e.g. out of memory)."""


class ParseError(Error):
    """A document that does not parse: the library's reason, the line, the
    column and offset of the fault (in UTF-16 code units, as the library
    counts them: a character beyond the BMP counts two), and the excerpt."""

    def __init__(
        self, reason: str, line: int, excerpt: str, column: int = 0, offset: int = 0
    ):
        super().__init__(f"line {line}, column {column}: {reason}: {excerpt}")
        self.reason = reason
        self.line = line
        self.excerpt = excerpt
        self.column = column
        self.offset = offset


class StreamError(ValueError):
    """A code stream whose structure is broken, at a unit offset."""

    def __init__(self, offset: int, message: str):
        super().__init__(f"unit {offset}: {message}")
        self.offset = offset
        self.message = message


class Record(NamedTuple):
    kind: str  # 'N' element start, 'A' attribute, 'T' text, 'D' element end
    name: str  # element or attribute name ('' for text)
    value: str  # attribute value or text ('' otherwise)
    depth: int  # 1 for the document element
    offset: int  # unit offset of the record's tag


_NAMES = ("libgetcode.so.1", "libgetcode.so", "libgetcode.dylib", "getcode.dll")


def _library_path() -> str:
    explicit = os.environ.get("GETCODE_LIBRARY")
    if explicit:
        return explicit
    here = os.path.dirname(os.path.abspath(__file__))
    for folder in (here, os.path.join(here, "..", "build", "release", "src")):
        for name in _NAMES:
            candidate = os.path.join(folder, name)
            if os.path.exists(candidate):
                return candidate
    # Installed: the system's loader finds the library by its soname.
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
        library = ctypes.CDLL(_library_path())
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


def _units(text: str) -> bytes:
    return text.encode("utf-16-le", "surrogatepass")


def _text(units: bytes) -> str:
    return units.decode("utf-16-le", "surrogatepass")


def convert(xml: str) -> str:
    """The code stream of one XML document; ParseError when it does not parse."""
    if "\0" in xml:
        # The library reads up to the first U+0000: never convert half silently.
        raise ValueError("U+0000 in the document")
    library = _load()
    source = ctypes.create_string_buffer(_units(xml) + b"\0\0")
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


def _is_digit(unit: str) -> bool:
    return "0" <= unit <= "9"  # ASCII only, unlike str.isdigit


def _prefix_widths(stream: str, at: int):
    """Readings of the length prefix at `at`, six digits first (see records)."""
    digits = 0
    while at + digits < len(stream) and digits < 19 and _is_digit(stream[at + digits]):
        digits += 1
    if digits < 6:
        return []
    widths = [6]
    if stream[at] != "0":
        widths += range(7, digits + 1)
    return [(w, int(stream[at : at + w])) for w in widths]


class _Walk:
    """The structure check; mirrors include/getcode_reader.hpp."""

    def __init__(self, stream: str):
        self.stream = stream
        self.dead = set()

    def field(self, state, value_follows=False):
        """Reads one field at state[0]; returns (text, end) or raises."""
        pos = state[0]
        s = self.stream
        prefix = s[pos : pos + 6]
        if len(prefix) < 6 and all(map(_is_digit, prefix)):
            raise StreamError(pos, "length prefix runs past the end of the stream")
        if not all(map(_is_digit, prefix)):
            raise StreamError(pos, "length prefix is not six digits")
        readings = _prefix_widths(s, pos)
        choice = readings[0]
        if len(readings) > 1:
            for width, length in readings:
                end = pos + width + length
                if end > len(s):
                    continue
                after = (end,) + state[1:]
                if self.completes_after(after, value_follows):
                    choice = (width, length)
                    break
        width, length = choice
        if pos + width + length > len(s):
            raise StreamError(pos, "field runs past the end of the stream")
        return s[pos + width : pos + width + length], pos + width + length

    def completes_after(self, state, value_follows):
        try:
            if value_follows:
                _, end = self.field(state)
                state = (end,) + state[1:]
            return self.completes(state)
        except StreamError:
            return False

    def completes(self, state):
        if state in self.dead:
            return False
        current = state
        try:
            while not (current[1] == 0 and current[0] > 0):
                current, _ = self.step(current)
            return True
        except StreamError:
            self.dead.add(state)
            return False

    def step(self, state):
        """One record from state (pos, depth, phase); returns (state, record)."""
        pos, depth, phase = state
        s = self.stream
        if pos >= len(s):
            if pos == 0:
                raise StreamError(0, "empty stream: expected an element start 'N'")
            raise StreamError(pos, "element not closed at the end of the stream")
        tag = s[pos]
        if tag == "N":
            if depth and phase == "T":
                raise StreamError(pos, "element start 'N' beside a text record")
            inner = (pos + 1, depth + 1, "A")
            name, end = self.field(inner)
            return (end, depth + 1, "A"), ("N", name, "", depth + 1, pos)
        if tag == "A":
            if not depth:
                raise StreamError(pos, "attribute 'A' outside any element")
            if phase != "A":
                raise StreamError(pos, "attribute 'A' after the element's content")
            name, end = self.field((pos + 1, depth, phase), value_follows=True)
            value, end = self.field((end, depth, phase))
            return (end, depth, phase), ("A", name, value, depth, pos)
        if tag == "T":
            if not depth:
                raise StreamError(pos, "text 'T' outside any element")
            if phase == "C":
                raise StreamError(pos, "text 'T' beside child elements")
            if phase == "T":
                raise StreamError(pos, "second text 'T' in one element")
            text, end = self.field((pos + 1, depth, "T"))
            return (end, depth, "T"), ("T", "", text, depth, pos)
        if tag == "D":
            if not depth:
                raise StreamError(pos, "element end 'D' without an element start")
            if depth == 1 and pos + 1 != len(s):
                raise StreamError(pos + 1, "data after the end of the stream")
            return (pos + 1, depth - 1, "C"), ("D", "", "", depth, pos)
        raise StreamError(pos, f"unknown record tag {tag!r}")


def records(stream: str) -> Iterator[Record]:
    """Yields the records of a code stream; StreamError at the first fault.

    A length prefix is six digits, wider for fields of 1,000,000 units or more
    with nothing to mark the width: where more digits follow, the six-digit
    reading is taken unless only a wider one leads to a valid stream.
    """
    walk = _Walk(stream)
    state = (0, 0, "A")
    names = []
    while not (state[1] == 0 and state[0] > 0):
        state, (kind, name, value, depth, offset) = walk.step(state)
        if kind == "N":
            names.append(name)
        elif kind == "D":
            name = names.pop()
        yield Record(kind, name, value, depth, offset)
