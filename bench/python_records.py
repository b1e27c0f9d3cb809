"""records() of python/getcode.py against the implementation it replaced,
side by side in one run.

    cmake --build --preset release
    PYTHONPATH=build/release/python python3 bench/python_records.py

The corpora are code streams of generated documents (fixed seed, about 4 MB
of stream each), held as str as a caller holds them. Each round times one
full read of a corpus by each implementation, in alternating order; the
table gives the median time of each and the median of the rounds' ratios.
The old implementation counted str characters, not UTF-16 units, and
misread streams with characters beyond the BMP: the last corpus, the records
corpus with one such character, is timed with the new one alone.
"""

import random
import statistics
import sys
import time
from typing import Iterator, NamedTuple

import getcode


# --- the old implementation, as it was (baseline) ---------------------------

StreamError = getcode.StreamError


class Record(NamedTuple):
    kind: str
    name: str
    value: str
    depth: int
    offset: int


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


def old_records(stream: str) -> Iterator[Record]:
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


# --- corpora ----------------------------------------------------------------


def records_corpus(rng, size):
    """A pretty-printed data export: many small elements, short texts."""
    rows = []
    total = 0
    while total < size:
        row = (
            f'  <row id="{rng.randrange(10**6)}">\n'
            f"    <name>item {rng.randrange(10**4)}</name>\n"
            f"    <price>{rng.randrange(10**5) / 100}</price>\n"
            f"    <note>{'text ' * rng.randrange(1, 6)}</note>\n"
            f"    <empty/>\n"
            f"  </row>\n"
        )
        rows.append(row)
        total += len(row)
    return "<table>\n" + "".join(rows) + "</table>"


def attributes_corpus(rng, size):
    """Elements with 10 to 20 attributes each."""
    items = []
    total = 0
    while total < size:
        pairs = " ".join(
            f'a{i}="{rng.randrange(10**6)} caf\u00e9"' for i in range(rng.randrange(10, 21))
        )
        item = f"  <item {pairs}/>\n"
        items.append(item)
        total += len(item)
    return "<items>\n" + "".join(items) + "</items>"


def text_corpus(rng, size):
    """Long paragraphs of non-ASCII text."""
    words = ["lorem", "ipsum", "\u00e9t\u00e9", "\u65e5\u672c\u8a9e", "\u0434\u043e\u043c", "dolor", "sit"]
    paragraphs = []
    total = 0
    while total < size:
        text = " ".join(rng.choice(words) for _ in range(rng.randrange(50, 400)))
        paragraph = f"  <p>{text}</p>\n"
        paragraphs.append(paragraph)
        total += len(paragraph)
    return "<doc>\n" + "".join(paragraphs) + "</doc>"


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 9
    rng = random.Random(20261217)
    corpora = {
        "records": getcode.convert(records_corpus(rng, 4_000_000)),
        "attributes": getcode.convert(attributes_corpus(rng, 4_000_000)),
        "text": getcode.convert(text_corpus(rng, 4_000_000)),
    }
    # One character beyond the BMP: the new reader reads a copy in units.
    astral = getcode.convert(records_corpus(rng, 4_000_000).replace("<table>", "<table k='\U0001F600'>"))
    print(f"Python {sys.version.split()[0]}, getcode {getcode.__version__}, {rounds} rounds\n")
    print(f"{'corpus':<12}{'units':>10}{'records':>10}{'old s':>9}{'new s':>9}{'old/new':>9}")
    for name, stream in corpora.items():
        new = list(getcode.records(stream))
        old = [tuple(record) for record in old_records(stream)]
        assert [tuple(record) for record in new] == old, name
        times = {"old": [], "new": []}
        ratios = []
        for round_ in range(rounds):
            order = [("old", old_records), ("new", getcode.records)]
            if round_ % 2:
                order.reverse()
            taken = {}
            for label, function in order:
                start = time.perf_counter()
                for _ in function(stream):
                    pass
                taken[label] = time.perf_counter() - start
                times[label].append(taken[label])
            ratios.append(taken["old"] / taken["new"])
        print(
            f"{name:<12}{len(stream):>10}{len(new):>10}"
            f"{statistics.median(times['old']):>9.3f}{statistics.median(times['new']):>9.3f}"
            f"{statistics.median(ratios):>8.1f}x"
        )
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        for _ in getcode.records(astral):
            pass
        times.append(time.perf_counter() - start)
    print(f"{'records+1':<12}{len(astral):>10}{'':>10}{'-':>9}{statistics.median(times):>9.3f}")


if __name__ == "__main__":
    main()
