"""convert() and convert_file() of the getcode package against the library
itself: threads, and memory.

    cmake --build --preset release
    PYTHONPATH=build/release/python python3 bench/python_convert.py \\
        [ROUNDS] [threads|memory ...] [--library build/release/src/libgetcode.so.1]

threads: one document of 12 M UTF-16 units (a pretty-printed data export,
fixed seed, some Latin-1 beyond ASCII, so CPython holds it at one byte a
character) converted on 1 and on 4 threads at once, each thread its own
conversion; by getcode.convert(str), and by the library's GetCodeWithResult
through ctypes, each thread with an output area it made beforehand (the
text made beforehand too). Each round times the four, alternating which of
the two goes first; the speed-up is 4 x (time on 1 thread) / (time on 4).
Each time is the least of 3 runs (other programs on the machine only
add time). The table gives the medians, and the median of the rounds'
ratios of Python's speed-up to the library's.

memory: convert_file() of a 50 MB file of the same kind, in a fresh process:
the resident memory before, the peak during (VmHWM, reset first), the str's
size, and the bound str + file + 32 MiB; xml2code on the same file for the
library's own peak (--xml2code, default build/release/tools/xml2code/xml2code).
Linux only (/proc/self/status).
"""

import ctypes
import os
import random
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import getcode

THREADS = 4
REPEATS = 3
UNITS = 12_000_000
FILE_BYTES = 50_000_000


def export_document(size: int, seed: int = 7) -> str:
    """A data export of about `size` characters."""
    rng = random.Random(seed)
    states = ["new", "caf\u00e9", "old"]
    note = "text \u00e0 "
    rows = []
    total = 0
    while total < size:
        row = (
            f'  <row id="{rng.randrange(10**6)}" state="{rng.choice(states)}">\n'
            f"    <name>item {rng.randrange(10**4)}</name>\n"
            f"    <price>{rng.randrange(10**5) / 100}</price>\n"
            f"    <note>{note * rng.randrange(1, 6)}</note>\n"
            f"    <empty/>\n"
            f"  </row>\n"
        )
        rows.append(row)
        total += len(row)
    return "<table>\n" + "".join(rows) + "</table>"


# --- the library through ctypes --------------------------------------------


class Location(ctypes.Structure):
    _fields_ = [("Line", ctypes.c_size_t), ("Column", ctypes.c_size_t), ("Offset", ctypes.c_size_t)]


class Result(ctypes.Structure):
    _fields_ = [
        ("Size", ctypes.c_size_t),
        ("Status", ctypes.c_int),
        ("EngineError", ctypes.c_int),
        ("Needed", ctypes.c_size_t),
        ("Location", Location),
        ("ByteOffset", ctypes.c_size_t),
    ]


class Library:
    """GetCodeWithResult on one text, each thread into its own area."""

    def __init__(self, path: str, text: str):
        self.call = ctypes.CDLL(path).GetCodeWithResult  # lets the GIL go
        self.call.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(Result)]
        self.call.restype = ctypes.c_bool
        self.text = ctypes.create_string_buffer(text.encode("utf-16-le") + b"\0\0")
        measured = Result(Size=ctypes.sizeof(Result))
        self.call(self.text, None, 0, ctypes.byref(measured))
        self.needed = measured.Needed
        # Made and written (so resident) before any clock starts.
        self.areas = [(ctypes.c_uint16 * self.needed)() for _ in range(THREADS)]

    def convert(self, thread: int) -> None:
        result = Result(Size=ctypes.sizeof(Result))
        if not self.call(self.text, self.areas[thread], self.needed, ctypes.byref(result)):
            raise RuntimeError(f"the library failed: status {result.Status}")

    def stream(self) -> str:
        return bytes(self.areas[0]).decode("utf-16-le")


def wall_time(job, threads: int) -> float:
    """Seconds from the start of `threads` threads, each running job(i), to
    the end of the last; the least of REPEATS runs, as other programs on the
    machine only ever add time."""
    return min(one_wall_time(job, threads) for _ in range(REPEATS))


def one_wall_time(job, threads: int) -> float:
    barrier = threading.Barrier(threads + 1)

    def run(i: int) -> None:
        barrier.wait()
        job(i)

    crew = [threading.Thread(target=run, args=(i,)) for i in range(threads)]
    for thread in crew:
        thread.start()
    barrier.wait()
    start = time.perf_counter()
    for thread in crew:
        thread.join()
    return time.perf_counter() - start


def compare_threads(rounds: int, library_path: str) -> None:
    text = export_document(UNITS)
    library = Library(library_path, text)
    stream = getcode.convert(text)
    library.convert(0)
    assert stream == library.stream(), "the package and the library differ"
    jobs = {
        "library": library.convert,
        "Python": lambda i: getcode.convert(text),
    }
    times = {(name, n): [] for name in jobs for n in (1, THREADS)}
    ratios = []
    for round_ in range(rounds):
        order = list(jobs) if round_ % 2 == 0 else list(jobs)[::-1]
        for name in order:
            for n in (1, THREADS):
                times[name, n].append(wall_time(jobs[name], n))
        speedups = {name: THREADS * times[name, 1][-1] / times[name, THREADS][-1] for name in jobs}
        ratios.append(speedups["Python"] / speedups["library"])
    print(f"document: {len(text):,} characters, {len(text.encode('utf-16-le')) // 2:,} units; "
          f"stream: {len(stream):,} units; {rounds} rounds")
    print(f"{'':<10}{'1 thread (s)':>14}{f'{THREADS} threads (s)':>15}{'speed-up':>10}")
    for name in jobs:
        one = statistics.median(times[name, 1])
        many = statistics.median(times[name, THREADS])
        print(f"{name:<10}{one:>14.4f}{many:>15.4f}{THREADS * one / many:>9.2f}x")
    print(f"Python's speed-up / the library's, median of the rounds: {statistics.median(ratios):.2f} "
          f"(rounds: {', '.join(f'{r:.2f}' for r in ratios)})")


# --- memory ----------------------------------------------------------------

MEMORY_CHILD = r"""
import sys, getcode
def status(field):
    for line in open("/proc/self/status"):
        if line.startswith(field + ":"):
            return int(line.split()[1]) * 1024
open("/proc/self/clear_refs", "w").write("5")  # VmHWM from here
before = status("VmRSS")
stream = getcode.convert_file(sys.argv[1])
print(before, status("VmHWM"), sys.getsizeof(stream), len(stream))
"""


def peak_of_command(command) -> int:
    """The peak resident memory of a command, in bytes (GNU time's %M)."""
    with tempfile.NamedTemporaryFile() as report:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name, *command],
                       stdout=subprocess.DEVNULL, check=True)
        return int(open(report.name).read().split()[-1]) * 1024


def measure_memory(xml2code: str) -> None:
    mib = 2**20
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "export.xml")
        with open(path, "w", encoding="utf-8") as file:
            file.write(export_document(FILE_BYTES))
        size = os.path.getsize(path)
        run = subprocess.run([sys.executable, "-c", MEMORY_CHILD, path],
                             capture_output=True, text=True, check=True)
        before, peak, str_bytes, units = map(int, run.stdout.split())
        bound = str_bytes + size + 32 * mib
        print(f"file: {size / mib:.1f} MiB; stream: {units:,} characters, its str {str_bytes / mib:.1f} MiB")
        print(f"convert_file: before {before / mib:.0f} MiB, peak {peak / mib:.0f} MiB, "
              f"added {(peak - before) / mib:.0f} MiB; bound str + file + 32 MiB = {bound / mib:.0f} MiB: "
              f"{'met' if peak <= bound else 'not met'}")
        if os.path.exists(xml2code) and os.path.exists("/usr/bin/time"):
            print(f"xml2code on the same file: peak {peak_of_command([xml2code, path]) / mib:.0f} MiB")


def main() -> None:
    arguments = sys.argv[1:]
    library = "build/release/src/libgetcode.so.1"
    xml2code = "build/release/tools/xml2code/xml2code"
    for option in ("--library", "--xml2code"):
        if option in arguments:
            at = arguments.index(option)
            value = arguments[at + 1]
            del arguments[at : at + 2]
            if option == "--library":
                library = value
            else:
                xml2code = value
    rounds = int(arguments.pop(0)) if arguments and arguments[0].isdigit() else 9
    parts = arguments or ["threads", "memory"]
    print(f"Python {sys.version.split()[0]}, getcode {getcode.__version__}, {os.cpu_count()} cores\n")
    if "threads" in parts:
        compare_threads(rounds, library)
        print()
    if "memory" in parts:
        measure_memory(xml2code)


if __name__ == "__main__":
    main()
