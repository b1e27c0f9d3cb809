"""iter_records() of the getcode package on a large generated document:
its speed against xml.etree.ElementTree.iterparse (start and end events,
each element cleared at its end, the usual constant-memory way to walk a
large file in Python), and the peak resident memory of each.

    cmake --build --preset release
    PYTHONPATH=build/release/python python3 bench/python_iter_records.py [MB] [ROUNDS]

MB (default 500) is the document's size, a pretty-printed data export as
bench/python_records.py's records corpus (fixed seed), written to a
temporary file and read once before timing so that every side reads it
from the page cache. Each round runs every side once, in an order that
turns round by round; the table gives the median time of each, its
throughput, and the median of the rounds' ratios to iterparse.
convert_file_to() (the stream written as UTF-8 beside the document) is
timed alongside. Memory: in a fresh process each, the peak resident set
(VmHWM) after one full pass, and the interpreter's before it. Linux only.
"""

import os
import random
import statistics
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

import getcode


def write_document(path, size):
    """About `size` bytes of rows, in blocks, never held whole."""
    rng = random.Random(1)
    with open(path, "w", encoding="utf-8") as out:
        out.write("<table>\n")
        written = 8
        while written < size:
            rows = []
            for _ in range(1000):
                rows.append(
                    f'  <row id="{rng.randrange(10**6)}">\n'
                    f"    <name>item {rng.randrange(10**4)} caf\u00e9</name>\n"
                    f"    <price>{rng.randrange(10**5) / 100}</price>\n"
                    f"    <note>{'text ' * rng.randrange(1, 6)}</note>\n"
                    f"    <empty/>\n"
                    f"  </row>\n"
                )
            block = "".join(rows)
            out.write(block)
            written += len(block.encode("utf-8"))
        out.write("</table>\n")


def walk_iter_records(path, _out):
    count = 0
    for _ in getcode.iter_records(path):
        count += 1
    return count


def walk_iterparse(path, _out):
    count = 0
    for event, element in ElementTree.iterparse(path, events=("start", "end")):
        count += 1
        if event == "end":
            element.clear()
    return count


def write_stream(path, out):
    getcode.convert_file_to(path, out)
    return os.path.getsize(out)


SIDES = {
    "iter_records": walk_iter_records,
    "iterparse": walk_iterparse,
    "convert_file_to": write_stream,
}


def resident(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) // 1024
    return 0


def peak_of(side, path, out):
    """(MiB before, peak MiB) of one pass in a fresh process."""
    code = (
        "import sys; sys.path.insert(0, sys.argv[1]); import python_iter_records as b\n"
        "before = b.resident('VmRSS')\n"
        "b.SIDES[sys.argv[2]](sys.argv[3], sys.argv[4])\n"
        "print(before, b.resident('VmHWM'))\n"
    )
    here = os.path.dirname(os.path.abspath(__file__))
    said = subprocess.run(
        [sys.executable, "-c", code, here, side, path, out],
        check=True,
        stdout=subprocess.PIPE,
        text=True,
    ).stdout.split()
    return int(said[0]), int(said[1])


def main():
    size = int(sys.argv[1]) if len(sys.argv) > 1 else 500
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "records.xml")
        out = os.path.join(folder, "records.code")
        write_document(path, size << 20)
        megabytes = os.path.getsize(path) / (1 << 20)
        with open(path, "rb") as warm:
            while warm.read(1 << 24):
                pass
        print(f"document: {megabytes:.0f} MiB, {rounds} rounds")
        times = {side: [] for side in SIDES}
        ratios = {side: [] for side in SIDES}
        names = list(SIDES)
        counts = {}
        for round_number in range(rounds):
            order = names[round_number % len(names):] + names[: round_number % len(names)]
            took = {}
            for side in order:
                start = time.perf_counter()
                counts[side] = SIDES[side](path, out)
                took[side] = time.perf_counter() - start
                times[side].append(took[side])
            for side in names:
                ratios[side].append(took[side] / took["iterparse"])
        print(f"{'side':16} {'median s':>9} {'MiB/s':>7} {'ratio to iterparse':>19}")
        for side in names:
            median = statistics.median(times[side])
            print(
                f"{side:16} {median:9.2f} {megabytes / median:7.1f} "
                f"{statistics.median(ratios[side]):19.2f}"
            )
        print(f"records {counts['iter_records']}, iterparse events {counts['iterparse']}")
        print(f"{'side':16} {'before MiB':>10} {'peak MiB':>9}")
        for side in names:
            before, peak = peak_of(side, path, out)
            print(f"{side:16} {before:10} {peak:9}")


if __name__ == "__main__":
    main()
