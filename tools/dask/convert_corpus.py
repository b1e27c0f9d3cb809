#!/usr/bin/env python3
"""Converts a corpus of XML files on a Dask cluster, writing what
`xml2code --out-dir` writes:

    convert_corpus.py --out-dir DIR [--scheduler ADDRESS | --local N]
                      [--files-from LIST] [--summary JSON] [--partition N]
                      [FILE ...]

Each input PATH gives DIR/PATH.code (its root and leading .. dropped), the
stream in UTF-8; a file that fails gets no output and loses the one an
earlier run left. Failures are reported on standard error as xml2code
reports their first line; the exit status is 0 when every file converted,
1 when some failed, 2 for a usage error.

Each task reads its file and writes its output itself: the workers must see
the inputs and DIR under the same absolute paths as this client (one
machine, or a shared file system), and must import getcode.
"""

import argparse
import json
import os
import posixpath
import sys

import getcode


def output_path(out_dir: str, path: str) -> str:
    """DIR/PATH.code, PATH normalised with its root and leading .. and .
    dropped: the name xml2code --out-dir gives the output."""
    parts = posixpath.normpath(path).lstrip("/").split("/")
    while parts and parts[0] in ("..", "."):
        parts.pop(0)
    return os.path.join(out_dir, *parts) + ".code"


def failure_message(path: str, error: Exception) -> str:
    if isinstance(error, getcode.ParseError):
        return f"{path}:{error.line}:{error.column}: {error.reason}"
    if isinstance(error, getcode.DecodingError):
        return f"{path}: byte offset {error.offset}: {error.reason}"
    return f"{path}: {error}"


def convert_one(task):
    """Converts one file on a worker: (path, message or None, worker pid).
    The stream goes to its file as it is made (getcode.convert_file_to,
    written beside the target and renamed: never a half-written output), so
    a worker holds neither the document nor its stream, whatever their
    size."""
    path, source, target = task
    try:
        os.makedirs(os.path.dirname(target), exist_ok=True)
        getcode.convert_file_to(source, target)
    except (getcode.Error, OSError) as error:
        # Every output present after a run is that run's.
        try:
            os.unlink(target)
        except FileNotFoundError:
            pass
        return path, failure_message(path, error), os.getpid()
    return path, None, os.getpid()


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("files", nargs="*", metavar="FILE")
    parser.add_argument("--out-dir", required=True, metavar="DIR")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--scheduler", metavar="ADDRESS", help="e.g. tcp://host:8786")
    where.add_argument(
        "--local", type=int, metavar="N", help="a local cluster of N worker processes"
    )
    parser.add_argument(
        "--files-from", metavar="LIST", help="input paths, one a line ('-': stdin)"
    )
    parser.add_argument("--summary", metavar="JSON", help="write the summary here too")
    parser.add_argument("--partition", type=int, default=200, help="files per task")
    options = parser.parse_args(argv)

    paths = list(options.files)
    if options.files_from:
        with sys.stdin if options.files_from == "-" else open(options.files_from) as listed:
            paths += [line.rstrip("\n") for line in listed if line.strip()]
    out_dir = os.path.abspath(options.out_dir)
    targets = {}
    for path in paths:
        target = output_path(out_dir, path)
        if target in targets:
            print(f"convert_corpus: {targets[target]} and {path} would both write {target}",
                  file=sys.stderr)
            return 2
        targets[target] = path
    # The workers' working folder is not ours: they get absolute paths.
    tasks = [(path, os.path.abspath(path), output_path(out_dir, path)) for path in paths]

    import dask.bag
    from distributed import Client, LocalCluster

    if options.scheduler:
        client = Client(options.scheduler)
    else:
        cluster = LocalCluster(n_workers=options.local or os.cpu_count(), threads_per_worker=1)
        client = Client(cluster)
    with client:
        bag = dask.bag.from_sequence(tasks, partition_size=options.partition)
        results = bag.map(convert_one).compute()
    if not options.scheduler:
        cluster.close()

    failed = {path: message for path, message, _ in results if message is not None}
    for path in paths:
        if path in failed:
            print(failed[path], file=sys.stderr)
    converted = len(results) - len(failed)
    print(f"convert_corpus: converted {converted}, failed {len(failed)}", file=sys.stderr)
    if options.summary:
        workers = {}
        for _, _, pid in results:
            workers[pid] = workers.get(pid, 0) + 1
        with open(options.summary, "w") as file:
            json.dump({"converted": converted, "failed": failed,
                       "files_by_worker_pid": workers}, file, indent=1)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
