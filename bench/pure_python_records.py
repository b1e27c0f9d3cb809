"""The pure-Python reader that records() was before it read through the C++
reader, kept as it was for bench/python_records.py to compare against; not
part of the package. Its records and faults are the package's types."""

import array
import bisect
import heapq
import itertools
import re
import sys
from typing import Iterator, List, Tuple

from getcode import AmbiguousStreamError, Record, StreamError

# --- reading streams --------------------------------------------------------
#
# Streams are read as UTF-16 units: lengths and offsets count units, and a
# character beyond the BMP is two. A str may hold such a character as one
# code point or as its two surrogates; both are the same two units. The quick
# loop of records() reads the str as it is, by code points, and adds one unit
# for each character beyond the BMP it passes; the walk, for faults and for
# prefixes with several readings, reads units through _Units when the str
# holds such characters. Neither copies the stream.

_ATTRIBUTES, _CHILDREN, _TEXT = 0, 1, 2  # what the innermost element has had
_VALUE = 3  # an attribute's name is read, its value field is next
_READ, _FORK, _FAULT = 0, 1, 2  # how a step ends
_NOWHERE = float("inf")
# The lengths of the common short fields by their prefix: one look-up checks
# the six digits and reads them, and a first "0" means no wider reading.
_SHORT_LENGTHS = {f"{length:06d}": length for length in range(1000)}

_EMPTY = "empty stream: expected an element start 'N'"
_UNCLOSED = "element not closed at the end of the stream"
_AMBIGUOUS = "ambiguous length prefix: readings of different widths give valid streams"

# Characters that are not one unit each, or that may pair with a neighbour.
_SURROGATE_OR_ASTRAL = re.compile("[\ud800-\udfff\U00010000-\U0010ffff]")
_ASTRAL = re.compile("[\U00010000-\U0010ffff]")
_SURROGATE = re.compile("[\ud800-\udfff]")


def _storage_sizes():
    """CPython's size of a str by its bytes a character, which tells, without
    a pass, whether a str holds characters beyond U+00FF or the BMP."""
    if sys.implementation.name != "cpython":
        return {}
    return {
        width: sys.getsizeof(sample) - width * len(sample)
        for width, sample in ((1, "\xe9"), (2, "\u0101"), (4, "\U00010000"))
    }


_STORAGE = _storage_sizes()


def _char_width(text: str) -> int:
    """1, 2 or 4: the bytes a character CPython holds `text` in (4 only when
    it has a character beyond the BMP); 0 when unknown."""
    if text.isascii():
        return 1
    if type(text) is str:
        size = sys.getsizeof(text) - len(text)
        for width, base in _STORAGE.items():
            if size == base + (width - 1) * len(text):
                return width
    return 0


def _has_astral(text: str) -> bool:
    width = _char_width(text)
    return width == 4 or (width == 0 and _ASTRAL.search(text) is not None)


def _next_surrogate_or_astral(text: str, at: int, end: int) -> int:
    """The first character from `at` that is a surrogate or beyond the BMP,
    else `end`. A strict UTF-16 encoding of a piece tells whether it holds
    one several times as fast as a search; pieces grow from a few hundred
    characters, so that finding one close by is quick too, to a size that
    the allocator reuses."""
    size = 256
    while at < end:
        stop = min(at + size, end)
        try:
            plain = len(text[at:stop].encode("utf-16-le")) == 2 * (stop - at)
        except UnicodeEncodeError:  # a surrogate
            plain = False
        if not plain:
            return _SURROGATE_OR_ASTRAL.search(text, at, stop).start()
        at = stop
        size = min(2 * size, 16384)
    return end


def _join(units: str) -> str:
    """Surrogates that pair, as one character each."""
    return units.encode("utf-16-le", "surrogatepass").decode("utf-16-le", "surrogatepass")


def _is_digit(unit: str) -> bool:
    return "0" <= unit <= "9"  # ASCII only, unlike str.isdigit


class _Units:
    """The UTF-16 units of a str that holds characters beyond the BMP, by
    unit offset, without a copy: the unit offset where each block of
    characters starts, where the characters beyond the BMP are in the blocks
    last looked into, and the run of one-unit characters last looked at.
    Indexing gives a unit; slices are short runs (the digits of a prefix)."""

    __slots__ = ("text", "size", "starts", "blocks", "low", "high", "delta")
    _BLOCK = 4096
    _CACHED = 64

    def __init__(self, text: str):
        self.text = text
        starts = array.array("q", [0])
        units = 0
        for at in range(0, len(text), self._BLOCK):
            piece = text[at : at + self._BLOCK]
            units += len(piece.encode("utf-16-le", "surrogatepass")) >> 1
            starts.append(units)
        self.starts = starts
        self.size = units
        self.blocks: dict = {}
        # Units low..high are the characters low - delta..high - delta.
        self.low = self.high = self.delta = 0

    def __len__(self) -> int:
        return self.size

    def locate(self, unit: int) -> Tuple[int, int]:
        """(index of the character that holds the unit, 1 when the unit is
        the second half of a character beyond the BMP, else 0)."""
        if self.low <= unit < self.high:
            return unit - self.delta, 0
        text, starts, block_size = self.text, self.starts, self._BLOCK
        if unit >= self.size:
            return len(text) + unit - self.size, 0
        block = bisect.bisect_right(starts, unit) - 1
        first = block * block_size
        base, block_end = starts[block], starts[block + 1]
        if block_end - base == min(block_size, len(text) - first):
            # No character beyond the BMP in this block.
            self.low, self.high, self.delta = base, block_end, base - first
            return first + unit - base, 0
        found = self.blocks.get(block)
        if found is None:
            if len(self.blocks) >= self._CACHED:
                self.blocks.clear()
            chars = [m.start() for m in _ASTRAL.finditer(text, first, first + block_size)]
            found = ([base + at - first + i for i, at in enumerate(chars)], chars)
            self.blocks[block] = found
        unit_starts, chars = found
        before = bisect.bisect_left(unit_starts, unit)  # that start before it
        if before and unit_starts[before - 1] + 1 == unit:
            return chars[before - 1], 1
        self.low = unit_starts[before - 1] + 2 if before else base
        self.high = unit_starts[before] if before < len(unit_starts) else block_end
        self.delta = base - first + before
        return unit - self.delta, 0

    def __getitem__(self, key):
        if isinstance(key, slice):
            start, stop = key.start, min(key.stop, self.size)
            if not self.low <= start < self.high:
                self.locate(start)
            if self.low <= start and stop <= self.high:
                return self.text[start - self.delta : stop - self.delta]
            return "".join(self[i] for i in range(start, stop))
        if self.low <= key < self.high:
            return self.text[key - self.delta]
        at, second = self.locate(key)
        char = self.text[at]
        code = ord(char) - 0x10000
        if code < 0:
            return char
        return chr(0xDC00 + (code & 0x3FF)) if second else chr(0xD800 + (code >> 10))

    def field(self, start: int, stop: int) -> str:
        """The units start..stop, surrogates joined where they pair."""
        if start >= stop:
            return ""
        first, first_second = self.locate(start)
        last, last_second = self.locate(stop)
        value = self.text[first + first_second : last]
        if first_second:
            value = self[start] + value
        if last_second:
            value += self[stop - 1]
        return _join(value)


class _Walk:
    """The structure check one field at a time, for faults and for prefixes
    with several readings; mirrors include/getcode_reader.hpp, whose header
    states the rule. A state is (unit offset, depth, phase, value next)."""

    __slots__ = ("units", "size")

    def __init__(self, units):
        self.units = units  # a str of units, or _Units
        self.size = len(units)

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


# --- the search over prefix widths ------------------------------------------
#
# Every reading of a forking prefix is followed at once, in stream order. A
# node is (offset, mode): what a step does there depends on the node alone,
# except whether the document element ends, so all readings that reach one
# node are one group and step together. A group holds a base depth and one
# entry per distinct depth, (depth - base, count, split, history), sorted by
# depth: count 2 stands for two or more readings at that node and depth, and
# split is the first prefix where two of them took different widths. A
# history is the widths taken at forking prefixes, newest first, as linked
# (offset, width, older) tuples, so that readings share what they took alike.
# Groups wait in a heap by node; those that reach one node are united before
# it is stepped, so each node is stepped once and the search is linear. Entry
# lists are shared by the groups a fork makes and never changed; a group's
# "tail" holds the widths it took since it got its entries.


def _history(linked) -> List[Tuple[int, int]]:
    """[(offset, width)] in stream order."""
    out = []
    while linked is not None:
        out.append((linked[0], linked[1]))
        linked = linked[2]
    out.reverse()
    return out


def _extended(linked, choices):
    for at, width in choices:
        linked = (at, width, linked)
    return linked


def _narrower(a, b) -> bool:
    """Of two readings, the one with narrower prefixes, which stands for both
    where they share a fault or a node."""
    return [width for _, width in a] < [width for _, width in b]


def _met(one, other):
    """Two sets of readings at one node and depth, as (count, split,
    history): the histories are lists in stream order."""
    count, split, history = one
    other_count, other_split, other_history = other
    split = min(split, other_split)
    # They took the same widths up to the first prefix where they differ.
    for mine, theirs in zip(history, other_history):
        if mine != theirs:
            split = min(split, mine[0])
            break
    if _narrower(other_history, history):
        history = other_history
    return min(2, count + other_count), split, history


def _unite(group, other):
    """Two groups at one node as one: their entries merged by depth."""
    key, base, entries, lowest, tail = group
    _, other_base, other_entries, other_lowest, other_tail = other
    tail, other_tail = _history(tail), _history(other_tail)
    out = []
    i, j = lowest, other_lowest
    while i < len(entries) or j < len(other_entries):
        depth = base + entries[i][0] if i < len(entries) else _NOWHERE
        other_depth = other_base + other_entries[j][0] if j < len(other_entries) else _NOWHERE
        if depth < other_depth:
            relative, count, split, linked = entries[i]
            out.append((relative, count, split, _extended(linked, tail)))
            i += 1
        elif other_depth < depth:
            relative, count, split, linked = other_entries[j]
            out.append((other_depth - base, count, split, _extended(linked, other_tail)))
            j += 1
        else:
            one, two = entries[i], other_entries[j]
            count, split, history = _met(
                (one[1], one[2], _history(one[3]) + tail),
                (two[1], two[2], _history(two[3]) + other_tail),
            )
            out.append((depth - base, count, split, _extended(None, history)))
            i += 1
            j += 1
    return [key, base, out, 0, None]


def _explore(walk: _Walk, start):
    """Follows every reading of the prefix that forks at state `start`;
    returns the widths to take, as [(offset, width)], and the offset where
    valid readings split, if any."""
    units, size, step, widths = walk.units, walk.size, walk.step, walk.widths
    short, long_length = _SHORT_LENGTHS.get, _long_length
    heap: list = []
    order = itertools.count()
    # The furthest fault [offset, history], and the valid readings (count,
    # split, history).
    furthest = [-1, None]
    completed = None

    def fault(at, readings, tail):
        # Of readings that fail at one offset, the narrowest stands for all.
        if at < furthest[0]:
            return
        tail = _history(tail)
        for entry in readings:
            history = _history(entry[3]) + tail
            if at > furthest[0] or _narrower(history, furthest[1]):
                furthest[:] = at, history

    def fork(state, at, base, entries, lowest, tail):
        # One group per width, sharing the entries.
        for width in widths(at):
            taken = (at, width, tail)
            read = step(state, width)
            if read[0] == _FAULT:
                fault(read[1], entries[lowest:], taken)
                continue
            after = read[1]
            key = after[0] * 4 + (_VALUE if after[3] else after[2])
            forked = [key, base + after[1] - 2, entries, lowest, taken]
            heapq.heappush(heap, (key, next(order), forked))

    # The walk's depth checks concern only the document element's own start
    # and end, which the groups check themselves: a step is made at depth 2.
    pos, depth, phase, value_next = start
    fork((pos, 2, phase, value_next), step(start, 0)[1], depth, [(0, 1, _NOWHERE, None)], 0, None)
    group = None
    while True:
        if group is None:
            if not heap:
                break
            key, _, group = heapq.heappop(heap)
            while heap and heap[0][0] == key:
                group = _unite(group, heapq.heappop(heap)[2])
        key, base, entries, lowest, tail = group
        pos, mode = key >> 2, key & 3
        limit = heap[0][0] if heap else _NOWHERE
        # Steps until the group reaches the next waiting node, forks or dies.
        while True:
            if (
                limit == _NOWHERE
                and lowest + 1 == len(entries)
                and entries[lowest][1] == 1
                and completed is None
                and pos > furthest[0]
            ):
                # One reading left, past every failed one: the reader goes
                # on along it, and a fault it meets later is the furthest.
                return _history(entries[lowest][3]) + _history(tail), None
            # The common records at once; the rest through the walk.
            moved = False
            new_mode = -1
            if mode == _VALUE:
                at = pos
                new_mode, change = _ATTRIBUTES, 0
            else:
                tag = units[pos] if pos < size else ""
                if tag == "D":
                    base -= 1
                    pos += 1
                    mode = _CHILDREN
                    moved = True
                    if base + entries[lowest][0] == 0:
                        # The lowest reading closed the document element.
                        entry = entries[lowest]
                        lowest += 1
                        if pos == size:
                            history = _history(entry[3]) + _history(tail)
                            reading = (entry[1], entry[2], history)
                            completed = reading if completed is None else _met(completed, reading)
                        else:
                            fault(pos, (entry,), tail)
                        if lowest == len(entries):
                            group = None
                            break
                else:
                    at = pos + 1
                    if tag == "N":
                        if mode != _TEXT:
                            new_mode, change = _ATTRIBUTES, 1
                    elif tag == "A":
                        if mode == _ATTRIBUTES:
                            new_mode, change = _VALUE, 0
                    elif tag == "T":
                        if mode == _ATTRIBUTES:
                            new_mode, change = _TEXT, 0
            if new_mode >= 0:
                length = short(units[at : at + 6])
                if length is None:
                    length = long_length(units, at)
                stop = at + 6 + length
                if length >= 0 and stop <= size:
                    pos, mode = stop, new_mode
                    base += change
                    moved = True
            if not moved:
                state = (pos, 2, _ATTRIBUTES, True) if mode == _VALUE else (pos, 2, mode, False)
                result = step(state, 0)
                if result[0] != _READ:
                    if result[0] == _FAULT:
                        fault(result[1], entries[lowest:], tail)
                    else:
                        fork(state, result[1], base, entries, lowest, tail)
                    group = None
                    break
                after = result[1]
                pos, mode = after[0], _VALUE if after[3] else after[2]
                base += after[1] - 2
            # Past the next waiting node: it goes first, and meets this one.
            key = pos * 4 + mode
            if key >= limit:
                heapq.heappush(heap, (key, next(order), [key, base, entries, lowest, tail]))
                group = None
                break
    if completed is None:
        return furthest[1], None
    count, split, history = completed
    if count == 1:
        return history, None
    return [choice for choice in history if choice[0] < split], split


class _Slow:
    """Reads the records the quick loop of records() leaves: faults, and
    prefixes with several readings, taken as planned."""

    def __init__(self, text: str):
        self.units = _Units(text) if _has_astral(text) else text
        self.walk = _Walk(self.units)
        self.plan: List[Tuple[int, int]] = []
        self.taken = 0
        self.ambiguous_at = None

    def locate(self, unit: int) -> Tuple[int, int]:
        """Where the quick loop goes on: see _Units.locate."""
        units = self.units
        return units.locate(unit) if isinstance(units, _Units) else (unit, 0)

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
        units = self.units
        if isinstance(units, _Units):
            return units.field(start, stop)
        value = units[start:stop]
        return _join(value) if _SURROGATE.search(value) else value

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


def _long_length(units, at: int) -> int:
    """The length of a field of 1,000 units or more, or -1 where the quick
    loop leaves the field to the walk: not six digits, or maybe wider."""
    digits = units[at : at + 6]
    if len(digits) != 6 or not (digits.isascii() and digits.isdigit()):
        return -1
    if digits[0] != "0" and "0" <= units[at + 6 : at + 7] <= "9":
        return -1
    return int(digits)


def _field_across(text: str, at: int, end: int):
    """The field whose prefix is at character `at`, where characters beyond
    the BMP count two units: (value, stop, characters beyond the BMP in it),
    or None where the walk must read it (a fault, a prefix that may be wider,
    a field that ends inside a character)."""
    length = _SHORT_LENGTHS.get(text[at : at + 6])
    if length is None:
        length = _long_length(text, at)
        if length < 0:
            return None
    start = at + 6
    wide = 0
    for found in _ASTRAL.finditer(text, start, start + length):
        first = found.start() - start + wide  # the unit of its first half
        if first >= length:
            break
        if first == length - 1:
            return None
        wide += 1
    stop = start + length - wide
    if stop > end:
        return None
    return _join(text[start:stop]), stop, wide


def _record_across(text: str, p: int, depth: int, phase: int, end: int):
    """An N, T or A record at character p whose fields hold characters
    beyond the BMP or surrogates: (tag, name, value, stop, characters beyond
    the BMP in it), or None where the walk must read it."""
    tag = text[p] if p < end else ""
    if tag == "N" and not (depth and phase == _TEXT):
        name = _field_across(text, p + 1, end)
        return name and ("N", name[0], "", name[1], name[2])
    if tag in ("A", "T") and depth and phase == _ATTRIBUTES:
        first = _field_across(text, p + 1, end)
        if first is None or tag == "T":
            return first and ("T", "", first[0], first[1], first[2])
        value = _field_across(text, first[1], end)
        return value and ("A", first[0], value[0], value[1], first[2] + value[2])
    return None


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
    The rule in full is in getcode_reader.hpp. Reading takes time linear in
    the stream's length.
    """
    if not isinstance(stream, str):
        raise TypeError(
            f"records() takes the stream as str, not {type(stream).__name__}"
        )
    return _records(stream)


def _records(text: str) -> Iterator[Record]:
    end = len(text)
    # The next character that is not one unit of its own (or `end`), and the
    # units before p beyond its characters: one for each beyond the BMP.
    pending = end if _char_width(text) == 1 else _next_surrogate_or_astral(text, 0, end)
    shift = 0
    second = 0  # 1 when p is in the middle of a character: a fault
    short = _SHORT_LENGTHS.get
    # Locals, as the loop runs once a record.
    new, record, long_length = tuple.__new__, Record, _long_length
    ATTRIBUTES, CHILDREN, TEXT = _ATTRIBUTES, _CHILDREN, _TEXT
    slow = None
    names: List[str] = []
    push, pop = names.append, names.pop
    depth = 0
    phase = ATTRIBUTES
    p = 0  # character index of the next record
    # Each branch reads one record and goes on, or falls through.
    while True:
        tag = text[p] if p < end else ""
        if tag == "D":
            if depth > 1:
                depth -= 1
                phase = CHILDREN
                yield new(record, ("D", pop(), "", depth + 1, p + shift))
                p += 1
                continue
            if depth and p + 1 == end:
                yield new(record, ("D", pop(), "", 1, p + shift))
                return
        elif tag == "N":
            if not depth or phase != TEXT:
                start = p + 7
                length = short(text[p + 1 : start])
                if length is None:
                    length = long_length(text, p + 1)
                stop = start + length
                if length >= 0 and stop <= pending:
                    name = text[start:stop]
                    depth += 1
                    phase = ATTRIBUTES
                    push(name)
                    yield new(record, ("N", name, "", depth, p + shift))
                    p = stop
                    continue
        elif tag == "T":
            if depth and phase == ATTRIBUTES:
                start = p + 7
                length = short(text[p + 1 : start])
                if length is None:
                    length = long_length(text, p + 1)
                stop = start + length
                if length >= 0 and stop <= pending:
                    phase = TEXT
                    yield new(record, ("T", "", text[start:stop], depth, p + shift))
                    p = stop
                    continue
        elif tag == "A":
            if depth and phase == ATTRIBUTES:
                start = p + 7
                length = short(text[p + 1 : start])
                if length is None:
                    length = long_length(text, p + 1)
                stop = start + length
                if length >= 0 and stop <= pending:
                    value_start = stop + 6
                    value_length = short(text[stop:value_start])
                    if value_length is None:
                        value_length = long_length(text, stop)
                    value_stop = value_start + value_length
                    if value_length >= 0 and value_stop <= pending:
                        yield new(
                            record,
                            ("A", text[start:stop], text[value_start:value_stop], depth, p + shift),
                        )
                        p = value_stop
                        continue
        if pending < end and not second:
            # A record whose fields hold characters beyond the BMP or
            # surrogates, read by characters.
            across = _record_across(text, p, depth, phase, end)
            if across is not None:
                kind, name, value, stop, wide = across
                if kind == "N":
                    depth += 1
                    phase = ATTRIBUTES
                    push(name)
                elif kind == "T":
                    phase = TEXT
                yield new(record, (kind, name, value, depth, p + shift))
                shift += wide
                p = stop
                if p > pending:
                    pending = _next_surrogate_or_astral(text, p, end)
                continue
        # A fault, or a prefix that may be wider than six digits.
        if slow is None:
            slow = _Slow(text)
        at = p + shift + second
        kind, name, value, state = slow.record((at, depth, phase, False), len(names))
        record_depth = state[1] if kind == "N" else depth
        if kind == "N":
            push(name)
        elif kind == "D":
            name = pop()
        yield new(Record, (kind, name, value, record_depth, at))
        depth, phase = state[1], state[2]
        if depth == 0:
            return
        p, second = slow.locate(state[0])
        shift = state[0] - p - second
        if p > pending:
            pending = _next_surrogate_or_astral(text, p, end)

