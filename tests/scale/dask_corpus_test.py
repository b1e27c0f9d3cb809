"""tools/dask/convert_corpus.py on a Dask cluster of separate processes
against xml2code --out-dir over the same corpus: the same outputs byte for
byte, the same failures with the same first line, and stale outputs of
failing files removed by both.

    dask_corpus_test.py XML2CODE SCRIPT WORK_DIR

The scheduler and the workers are started here on 127.0.0.1 and killed at
the end whatever happens; the environment (PYTHONPATH) lets them import
getcode.
"""

import json
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import time

WORKERS = 3
FILES = 3000


def valid_document(rng: random.Random, index: int) -> str:
    words = ["alpha", "Café", "naïve", "日本", "x & y", "a<b", "  spaced  ", "\U0001F600"]
    def escaped(word):
        return word.replace("&", "&amp;").replace("<", "&lt;")

    parts = [f'<doc id="{index}" kind="{escaped(rng.choice(words))}">']
    for child in range(rng.randint(0, 6)):
        text = escaped(rng.choice(words))
        if rng.random() < 0.3:
            parts.append(f"<item n='{child}'><sub/>{text}<!-- c --></item>")
        else:
            parts.append(f"<item n='{child}'>{text}</item>")
    parts.append("</doc>")
    return "\n".join(parts)


def make_corpus(root: str) -> list:
    """Paths relative to root: mostly valid UTF-8, some in other encodings,
    some that do not parse or decode."""
    rng = random.Random(20261217)
    paths = []
    for index in range(FILES):
        folder = os.path.join(f"d{index % 7}", f"e{index % 5}", *(["deep"] * (index % 3)))
        path = os.path.join(folder, f"f{index}.xml")
        text = valid_document(rng, index)
        kind = index % 50
        if kind == 1:  # not well formed
            data = text.replace("</doc>", "</dco>").encode("utf-8")
        elif kind == 2:  # unclosed
            data = text[: len(text) // 2].encode("utf-8")
        elif kind == 3:  # a Latin-1 byte in a UTF-8 file
            data = b"<a>caf\xe9</a>"
        elif kind == 4:  # declared and written in ISO-8859-1
            data = ('<?xml version="1.0" encoding="ISO-8859-1"?><a t="Café">é</a>').encode(
                "latin-1"
            )
        elif kind == 5:  # UTF-16 with byte-order marks
            data = b"\xff\xfe" + text.encode("utf-16-le")
        elif kind == 6:
            data = b"\xfe\xff" + text.encode("utf-16-be")
        elif kind == 7:  # an encoding nobody knows
            data = b'<?xml version="1.0" encoding="x-no-such"?><a/>'
        elif kind == 8:  # windows-1252, declared
            data = '<?xml version="1.0" encoding="windows-1252"?><a>“q”</a>'.encode("cp1252")
        else:
            data = text.encode("utf-8")
        os.makedirs(os.path.join(root, folder), exist_ok=True)
        with open(os.path.join(root, path), "wb") as file:
            file.write(data)
        paths.append(path)
    return paths


def free_port() -> int:
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def start(command, log, env):
    # A session of its own, so that the whole group is killed at the end.
    return subprocess.Popen(
        command, stdout=log, stderr=subprocess.STDOUT, env=env, start_new_session=True
    )


def wait_for_workers(address: str, count: int, processes) -> None:
    from distributed import Client

    deadline = time.monotonic() + 60
    while True:
        for process in processes:
            if process.poll() is not None:
                raise SystemExit(f"a cluster process ended early: {process.args}")
        try:
            with Client(address, timeout=5) as client:
                client.wait_for_workers(count, timeout=30)
                return
        except (OSError, TimeoutError):  # the scheduler not listening yet
            if time.monotonic() > deadline:
                raise


def compare_trees(left: str, right: str) -> list:
    def files(root):
        found = {}
        for folder, _, names in os.walk(root):
            for name in names:
                path = os.path.join(folder, name)
                found[os.path.relpath(path, root)] = path
        return found

    ours, theirs = files(left), files(right)
    faults = []
    for name in sorted(set(ours) ^ set(theirs)):
        faults.append(f"only in {'dask' if name in ours else 'xml2code'}: {name}")
    for name in sorted(set(ours) & set(theirs)):
        with open(ours[name], "rb") as a, open(theirs[name], "rb") as b:
            if a.read() != b.read():
                faults.append(f"differs: {name}")
    return faults


def main() -> int:
    xml2code, script, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    corpus = os.path.join(work, "corpus")
    os.makedirs(corpus)
    paths = make_corpus(corpus)
    listing = os.path.join(work, "files.txt")
    with open(listing, "w") as file:
        file.write("".join(path + "\n" for path in paths))

    dask_out = os.path.join(work, "dask-out")
    xml2code_out = os.path.join(work, "xml2code-out")
    # A stale output of a file that now fails must be gone after either run.
    stale = paths[51] + ".code"  # not well formed (index % 50 == 1)
    for out in (dask_out, xml2code_out):
        os.makedirs(os.path.dirname(os.path.join(out, stale)))
        with open(os.path.join(out, stale), "w") as file:
            file.write("from an earlier run")

    env = dict(os.environ)
    address = f"tcp://127.0.0.1:{free_port()}"
    python = sys.executable
    processes = []
    log = open(os.path.join(work, "cluster.log"), "w")
    try:
        processes.append(
            start(
                [python, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1",
                 "--port", address.rsplit(":", 1)[1], "--no-dashboard"],
                log, env,
            )
        )
        for index in range(WORKERS):
            processes.append(
                start(
                    [python, "-m", "distributed.cli.dask_worker", address,
                     "--nthreads", "1", "--no-nanny", "--no-dashboard",
                     "--local-directory", os.path.join(work, f"worker{index}")],
                    log, env,
                )
            )
        wait_for_workers(address, WORKERS, processes)

        summary_path = os.path.join(work, "summary.json")
        started = time.monotonic()
        ran = subprocess.run(
            [python, script, "--scheduler", address, "--out-dir", dask_out,
             "--files-from", listing, "--summary", summary_path, "--partition", "100"],
            cwd=corpus, env=env, capture_output=True, text=True,
        )
        print(f"dask run: {time.monotonic() - started:.2f} s, status {ran.returncode}")
    finally:
        for process in reversed(processes):
            try:
                os.killpg(process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        for process in processes:
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        log.close()

    started = time.monotonic()
    reference = subprocess.run(
        [xml2code, "-q", "-j", "2", "--out-dir", xml2code_out, *paths],
        cwd=corpus, capture_output=True, text=True,
    )
    print(f"xml2code run: {time.monotonic() - started:.2f} s, status {reference.returncode}")

    faults = []
    if ran.returncode != 1 or reference.returncode != 1:
        faults.append(f"statuses {ran.returncode} and {reference.returncode}, expected 1 and 1"
                      f"\n{ran.stderr[-2000:]}")
    with open(summary_path) as file:
        summary = json.load(file)
    # Each failure's first line in xml2code's report starts with its path.
    known = set(paths)
    reported = {
        line.split(":", 1)[0]: line
        for line in reference.stderr.splitlines()
        if line.split(":", 1)[0] in known
    }
    if summary["failed"] != reported:
        for path in sorted(set(summary["failed"]) | set(reported)):
            if summary["failed"].get(path) != reported.get(path):
                faults.append(f"failure of {path}: dask {summary['failed'].get(path)!r},"
                              f" xml2code {reported.get(path)!r}")
    expected_failures = sum(1 for index in range(FILES) if index % 50 in (1, 2, 3, 7))
    if len(reported) != expected_failures:
        faults.append(f"{len(reported)} failures, the corpus has {expected_failures}")
    if summary["converted"] + len(summary["failed"]) != len(paths):
        faults.append(f"summary counts {summary['converted']} + {len(summary['failed'])}")
    # The work ran in the worker processes, not in the client.
    worker_pids = {str(process.pid) for process in processes[1:]}
    if not set(summary["files_by_worker_pid"]) <= worker_pids:
        faults.append(f"files converted outside the workers: {summary['files_by_worker_pid']}")
    faults += compare_trees(dask_out, xml2code_out)
    for out in (dask_out, xml2code_out):
        if os.path.exists(os.path.join(out, stale)):
            faults.append(f"stale output kept: {os.path.join(out, stale)}")

    for fault in faults[:50]:
        print(fault)
    print(f"{len(paths)} files, {summary['converted']} converted, "
          f"{len(summary['failed'])} failed, by worker: {summary['files_by_worker_pid']}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
