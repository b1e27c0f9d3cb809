"""records() of the getcode package (the C++ reader, getcode_reader.hpp,
through the compiled module): against the pure-Python reader it replaced, on
streams whose length prefixes fork, and its memory.

    cmake --build --preset release
    PYTHONPATH=build/release/python python3 bench/python_records.py [ROUNDS] [PART ...]

PART is baseline, forks or memory (default: baseline and forks).

baseline: against the pure-Python reader (bench/pure_python_records.py, kept
as it was), on code streams of generated documents (fixed seed, about 4 MB
of stream each), held as str as a caller holds them; the last, the records
corpus with one character beyond the BMP. Each round times one full read of
a corpus by each, in alternating order; the table gives the median time of
each and the median of the rounds' ratios. Both yield the same records
(asserted).

forks: streams whose prefixes have several readings, each against the same
stream with one unit changed at each such prefix so that it has one reading
(the same length, the same records): "forks K", K million-unit texts whose
six-digit readings open 2^i elements more, so that 2^K readings sit at one
offset at different depths; "numeric", texts of 150,000 digits whose wider
readings wait 1.5 M and 15 M units ahead; "ambiguous", a stream whose two
readings stay apart to its end (records() reads all of it, then raises
AmbiguousStreamError). Medians of the rounds, alternating which goes first.

memory: in a fresh process each, the resident memory before reading a
stream of 76.8 M units (all BMP, not Latin-1; the interpreter and the stream)
and the peak after reading it, and the same with one character beyond the
BMP, without and with a prefix that forks (which makes the walk read the
stream too). Linux only (/proc/self/status).
"""

import os
import random
import statistics
import subprocess
import sys
import time

import getcode


# --- the pure-Python reader records() was before (baseline) ---------------

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pure_python_records import records as old_records  # noqa: E402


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


def compare_with_baseline(rounds):
    rng = random.Random(20261217)
    corpora = {
        "records": getcode.convert(records_corpus(rng, 4_000_000)),
        "attributes": getcode.convert(attributes_corpus(rng, 4_000_000)),
        "text": getcode.convert(text_corpus(rng, 4_000_000)),
    }
    # One character beyond the BMP.
    corpora["records+1"] = getcode.convert(
        records_corpus(rng, 4_000_000).replace("<table>", "<table k='\U0001F600'>")
    )
    print(f"{'corpus':<12}{'units':>10}{'records':>10}{'old s':>9}{'new s':>9}{'old/new':>9}")
    for name, stream in corpora.items():
        new = list(getcode.records(stream))
        old = list(old_records(stream))
        assert new == old, name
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
        units = len(stream.encode("utf-16-le", "surrogatepass")) // 2
        print(
            f"{name:<12}{units:>10}{len(new):>10}"
            f"{statistics.median(times['old']):>9.3f}{statistics.median(times['new']):>9.3f}"
            f"{statistics.median(ratios):>8.1f}x"
        )


# --- streams whose prefixes fork --------------------------------------------


def filler(size):
    """Exactly `size` units (at least 17) of elements whose texts have one
    reading each."""
    parts = []
    while size:
        part = min(size, 16 + 99_999)
        if 0 < size - part < 17:
            part = size - 17  # room for a last element
        parts.append("N000001yT" + f"{part - 16:06d}" + "w" * (part - 16) + "D")
        size -= part
    return "".join(parts)


def forks_stream(forks, tail):
    """Per fork a text of a million units ("T1000000"); read with six digits
    it is a text of 100,000 units, the end of its element and 2^i + 1
    element starts, and leaves the reading 2^i deeper. Only the reading with
    six digits everywhere is valid. Then `tail` empty elements. With the
    seventh digit made a letter ("T100000y"), the stream has one reading."""
    parts = ["N000001r"]
    for i in range(forks):
        head = "x" * 99_999 + "D" + "N000001x" * (2**i + 1)
        parts.append("N000001tT1000000" + head + filler(1_000_000 - len(head)) + "D")
    parts.append("N000001zD" * tail + "D" * 2**forks)
    return "".join(parts)


def numeric_stream(blocks, first="1"):
    """Blocks of a text of 150,000 digits and 10,000 empty elements: every
    digit text forks, and its readings of 7 and 8 digits wait 1.5 M and 15 M
    units ahead. With `first` a letter, no text forks."""
    digits = first + ("1234567890" * 15_000)[1:]
    block = "N000001vT150000" + digits + "D" + "N000001eD" * 10_000
    return "N000001r" + block * blocks + "D"


def ambiguous_stream(tail):
    """A text that six digits read as a text, the end of its element and a
    whole element <b> (the README's example), then `tail` empty elements:
    both readings are valid to the end."""
    text = "x" * 99_999 + "DN000001bT899985" + "y" * 899_985
    return "N000001rN000001aT1000000" + text + "D" + "N000001zD" * tail + "D"


def read_all(stream):
    count = 0
    try:
        for _ in getcode.records(stream):
            count += 1
    except getcode.AmbiguousStreamError:
        pass
    return count


def compare_forks(rounds):
    cases = [
        (f"forks {forks}", forks_stream(forks, 100_000)) for forks in (10, 12)
    ] + [("numeric", numeric_stream(100)), ("ambiguous", ambiguous_stream(1_000_000))]
    print(f"{'stream':<12}{'units':>11}{'records':>10}{'forked s':>10}{'plain s':>9}{'ratio':>8}")
    for name, forked in cases:
        if name == "numeric":
            plain = numeric_stream(100, first="x")
        else:
            plain = forked.replace("T1000000", "T100000y")
        assert len(plain) == len(forked) and plain != forked
        records = read_all(forked)
        if name != "ambiguous":
            assert records == read_all(plain), name
        times = {"forked": [], "plain": []}
        ratios = []
        for round_ in range(rounds):
            order = [("forked", forked), ("plain", plain)]
            if round_ % 2:
                order.reverse()
            taken = {}
            for label, stream in order:
                start = time.perf_counter()
                read_all(stream)
                taken[label] = time.perf_counter() - start
                times[label].append(taken[label])
            ratios.append(taken["forked"] / taken["plain"])
        print(
            f"{name:<12}{len(forked):>11}{records:>10}"
            f"{statistics.median(times['forked']):>10.3f}{statistics.median(times['plain']):>9.3f}"
            f"{statistics.median(ratios):>7.2f}x"
        )


# --- memory -----------------------------------------------------------------

# Peak from VmHWM: a child's ru_maxrss would count the parent's memory at
# the fork.
MEMORY_CHILD = """
import sys
import getcode
def resident(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
record = "N000001eT000008caf\u0101 dayD"  # 24 units
head = "N000001rA000001k000002" + ("\U0001F600" if sys.argv[1] == "1" else "\u0101\u0101")
if sys.argv[2] == "1":  # a prefix with two readings: the walk reads the stream too
    head += "N000001aT1000000" + "7" + "x" * 999_999 + "D"
stream = "".join([head] + [record] * (76_800_000 // 24) + ["D"])
with open("/proc/self/clear_refs", "w") as clear:
    clear.write("5")  # the peak from here
before = resident("VmRSS")
for _ in getcode.records(stream):
    pass
print(before, resident("VmHWM"))
"""


def measure_memory():
    print(f"{'stream':<26}{'before MiB':>11}{'peak MiB':>10}{'added MiB':>11}")
    for fork in ("0", "1"):
        for astral in ("0", "1"):
            run = subprocess.run(
                [sys.executable, "-c", MEMORY_CHILD, astral, fork],
                capture_output=True, text=True, check=True,
            )
            before, peak = map(int, run.stdout.split())
            name = ("one astral" if astral == "1" else "all BMP") + (", a fork" if fork == "1" else "")
            print(f"{name:<26}{before / 2**20:>11.0f}{peak / 2**20:>10.0f}{(peak - before) / 2**20:>11.0f}")


def main():
    arguments = sys.argv[1:]
    rounds = int(arguments.pop(0)) if arguments and arguments[0].isdigit() else 9
    parts = arguments or ["baseline", "forks"]
    print(f"Python {sys.version.split()[0]}, getcode {getcode.__version__}, {rounds} rounds\n")
    if "baseline" in parts:
        compare_with_baseline(rounds)
        print()
    if "forks" in parts:
        compare_forks(rounds)
        print()
    if "memory" in parts:
        measure_memory()


if __name__ == "__main__":
    main()
