#!/usr/bin/env python3
"""Sums a callgrind profile (--dump-instr=no, built with -g) by the source
function each line lies in, so that code inlined into one big function is
still told apart: name scanning, the writer, the text scan and so on.

    callgrind_by_source.py callgrind.out [TOP [UNITS]]

With UNITS (the input's length), each row also gives instructions per unit,
and a second table sums the rows by the kind of work.
A line's function is the nearest definition above it in its source file
(a line that opens a body and names a call: good enough for this tree's
style); lines outside the tree are summed by file."""
import os
import re
import sys
from collections import defaultdict

DEFINITION = re.compile(r"^(?:[\w:<>,&*~ ]+\s)?([\w:~]+)\s*\([^;]*$")


def costs(path):
    """(file, line) -> instructions."""
    names, out = {}, defaultdict(int)
    current = None
    line = 0
    with open(path) as f:
        for raw in f:
            raw = raw.rstrip("\n")
            key, _, value = raw.partition("=")
            if key in ("fl", "fi", "fe"):
                m = re.match(r"\((\d+)\)(?: (.*))?", value)
                if m:
                    if m.group(2):
                        names[m.group(1)] = m.group(2)
                    current = names[m.group(1)]
                else:
                    current = value
                continue
            if key in ("cfl", "cfi"):  # names a file for later lines too
                m = re.match(r"\((\d+)\) (.*)", value)
                if m:
                    names[m.group(1)] = m.group(2)
                continue
            if key == "calls":
                next(f, None)  # the call's cost line is the callee's, inclusive
                continue
            if key in ("cfn", "fn", "ob", "cob"):
                continue
            if not raw or not (raw[0].isdigit() or raw[0] in "+-*"):
                continue
            parts = raw.split()
            if len(parts) < 2:
                continue
            pos = parts[0]
            if pos.startswith("+"):
                line += int(pos[1:])
            elif pos.startswith("-"):
                line -= int(pos[1:])
            elif pos != "*":
                line = int(pos)
            out[(current, line)] += int(parts[1])
    return out


def function_of(path, line, cache={}):
    if path not in cache:
        starts = []
        try:
            with open(path) as f:
                for number, text in enumerate(f, 1):
                    text = re.sub(r"^\[\[[^\]]*\]\]\s*", "", text)
                    if text.startswith((" ", "\t", "#", "/", "}")):
                        if not re.match(r"^  \w[\w:<>,&* ]* \w+\(", text):
                            continue
                    # Attributes such as [[gnu::always_inline]] lead some.
                    text = re.sub(r"^(\s*)\[\[[^\]]*\]\]\s*", r"\1", text)
                    m = DEFINITION.match(text.rstrip())
                    if m and m.group(1) not in ("if", "for", "while", "switch", "return"):
                        starts.append((number, m.group(1)))
        except OSError:
            pass
        cache[path] = starts
    name = None
    for number, candidate in cache[path]:
        if number > line:
            break
        name = candidate
    return name


KINDS = [  # (kind, predicate on the label), first match wins
    ("writer (CodeWriter.h)", lambda l: l.startswith("CodeWriter.h")),
    ("vector scans (UnitScan.h, RunScans.cpp, SSE2 and AVX2)",
     lambda l: l.startswith(("UnitScan.h", "RunScans.cpp", "emmintrin.h",
                             "xmmintrin.h", "avx2intrin.h", "avxintrin.h"))),
    ("names (ReadName, IsName*)",
     lambda l: "ReadName" in l or ":IsName" in l),
    ("references (ReadReference, Resolve)",
     lambda l: "ReadReference" in l or ":FastConverter::Resolve" in l),
    ("attribute values (ReadValue)", lambda l: ":FastConverter::ReadValue" in l),
    ("text (ReadText, IsBlank)",
     lambda l: ":FastConverter::ReadText" in l or ":IsBlank" in l),
    ("tags (StartTag, EndTag, Element, IsSpace)",
     lambda l: any(k in l for k in (":FastConverter::StartTag",
                                    ":FastConverter::EndTag",
                                    ":FastConverter::Element", ":IsSpace"))),
    ("prefix check (IsBound)", lambda l: ":FastConverter::IsBound" in l),
    ("fields handed to the writer (WriteRun)",
     lambda l: ":FastConverter::WriteRun" in l),
    ("element stack (SmallStack, std::)",
     lambda l: l.startswith(("SmallStack.h", "stl_", "new_allocator.h",
                             "alloc_traits.h", "stl_vector.h"))),
    ("memcpy/memmove", lambda l: "memmove" in l or "memcpy" in l),
]


def main():
    path = sys.argv[1]
    top = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    units = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    sums = defaultdict(int)
    for (source, line), cost in costs(path).items():
        source = source or "?"
        tree = "/src/" in source or "/include/" in source
        label = os.path.basename(source)
        if tree:
            label += ":" + (function_of(source, line) or "?")
        sums[label] += cost
    total = sum(sums.values())

    def row(cost, label):
        per = f" {cost / units:6.2f}/unit" if units else ""
        print(f"{cost:>12,} {100 * cost / total:5.1f} %{per}  {label}")

    for label, cost in sorted(sums.items(), key=lambda kv: -kv[1])[:top]:
        row(cost, label)
    row(total, "total")
    if not units:
        return
    kinds = defaultdict(int)
    for label, cost in sums.items():
        kind = next((k for k, test in KINDS if test(label)), "other")
        kinds[kind] += cost
    print()
    for kind, cost in sorted(kinds.items(), key=lambda kv: -kv[1]):
        row(cost, kind)


if __name__ == "__main__":
    main()
