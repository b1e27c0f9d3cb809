#!/usr/bin/env python3
"""Runs the examples of Markdown pages and compares what they print.

    check_examples.py SOURCE_DIR [--path DIR]... [--pythonpath DIR] PAGE.md...

Three kinds of fenced block are checked; every other block is left alone:

  ```console   "$ command" lines, each followed by the output it must print
               (standard output and error together). Each command runs in
               bash and must end with status 0: show a failing one with
               "; echo $?".
  ```pycon     ">>>" lines and their output, run as a doctest.
  <!-- file: PATH [encoding=NAME] -->
  ```lang      the block must equal the file PATH of the source tree
               (decoded with NAME, UTF-8 unless said), so that a page can
               show a whole file without drifting from it.

The blocks of one page run in order in one scratch folder, which starts with
a copy of the source tree's examples/ folder, with the --path folders first on
PATH and --pythonpath on PYTHONPATH. The Python blocks of a page share their
names, as one interpreter session would.
"""

import argparse
import doctest
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^```(\S*)\s*$")
FILE_MARK = re.compile(r"^<!--\s*file:\s*(\S+)(?:\s+encoding=(\S+))?\s*-->\s*$")


def blocks(text):
    """Yields (language, first line number, body, file mark) per fence."""
    lines = text.split("\n")
    index = 0
    previous = ""
    while index < len(lines):
        opening = FENCE.match(lines[index])
        if not opening:
            if lines[index].strip():
                previous = lines[index]
            index += 1
            continue
        start = index + 1
        index = start
        while index < len(lines) and lines[index] != "```":
            index += 1
        if index == len(lines):
            raise SystemExit(f"line {start}: fence never closed")
        mark = FILE_MARK.match(previous)
        yield opening.group(1), start + 1, lines[start:index], mark
        previous = ""
        index += 1


def console_steps(body):
    """Splits a console block into (command, expected output) pairs."""
    steps = []
    for line in body:
        if line.startswith("$ "):
            steps.append([line[2:], []])
        elif not steps:
            raise ValueError(f"output before any command: {line!r}")
        else:
            steps[-1][1].append(line)
    return [(command, "".join(out + "\n" for out in output))
            for command, output in steps]


def run_console(body, where, scratch, environment, failures):
    for command, expected in console_steps(body):
        done = subprocess.run(["bash", "-c", command], cwd=scratch,
                              env=environment, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=300)
        actual = done.stdout.decode("utf-8", "backslashreplace")
        if done.returncode != 0:
            failures.append(f"{where}: $ {command}\n  ended with status "
                            f"{done.returncode}, printing:\n{actual}")
        elif actual != expected:
            failures.append(f"{where}: $ {command}\n--- expected\n{expected}"
                            f"--- printed\n{actual}---")


def run_pycon(body, where, scratch, names, failures):
    text = "\n".join(body) + "\n"
    test = doctest.DocTestParser().get_doctest(text, names, where, where, 0)
    report = []
    runner = doctest.DocTestRunner(optionflags=doctest.REPORT_UDIFF)
    here = os.getcwd()
    os.chdir(scratch)
    try:
        runner.run(test, out=report.append, clear_globs=False)
    finally:
        os.chdir(here)
    if runner.failures:
        failures.append(f"{where}:\n" + "".join(report))


def check_file_copy(body, where, source, mark, failures):
    path = source / mark.group(1)
    encoding = mark.group(2) or "utf-8"
    try:
        wanted = path.read_bytes().decode(encoding)
    except OSError as error:
        failures.append(f"{where}: {error}")
        return
    if "\n".join(body) + "\n" != wanted:
        failures.append(f"{where}: the block is not {mark.group(1)} as it is")


def check_page(page, source, environment, failures):
    text = page.read_text(encoding="utf-8")
    checked = 0
    with tempfile.TemporaryDirectory() as scratch:
        shutil.copytree(source / "examples", pathlib.Path(scratch) / "examples")
        names = {}
        for language, line, body, mark in blocks(text):
            where = f"{page.name}:{line}"
            if mark:
                check_file_copy(body, where, source, mark, failures)
            elif language == "console":
                run_console(body, where, scratch, environment, failures)
            elif language == "pycon":
                run_pycon(body, where, scratch, names, failures)
            else:
                continue
            checked += 1
    print(f"{page.name}: {checked} blocks checked")
    if checked == 0:
        failures.append(f"{page.name}: no checked block; is it marked?")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("source", type=pathlib.Path)
    parser.add_argument("pages", nargs="+", type=pathlib.Path)
    parser.add_argument("--path", action="append", default=[])
    parser.add_argument("--pythonpath", default="")
    arguments = parser.parse_args()

    environment = dict(os.environ)
    environment["PATH"] = os.pathsep.join(
        arguments.path + [environment.get("PATH", "/usr/bin:/bin")])
    environment["PYTHONPATH"] = arguments.pythonpath
    environment["PYTHONDONTWRITEBYTECODE"] = "1"
    environment["LC_ALL"] = "C.UTF-8"
    environment.pop("GETCODE_LIBRARY", None)
    # The doctests import in this process.
    sys.path.insert(0, arguments.pythonpath)
    os.environ.pop("GETCODE_LIBRARY", None)

    failures = []
    for page in arguments.pages:
        check_page(page, arguments.source.resolve(), environment, failures)
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
