"""python -m getcode: converts XML files to code streams, as xml2code does
without options."""

import argparse
import enum
import os
import signal
import sys
from typing import List, NoReturn, Optional

from . import DecodingError, Error, ParseError, __version__, convert, convert_file

_PROGRAM = "python -m getcode"


class Status(enum.IntEnum):
    """xml2code's exit statuses: the worst file decides."""

    CONVERTED = 0
    FAILED = 1  # some file did not decode or parse
    USAGE_OR_IO = 2  # a file could not be read or written, or no memory


_DESCRIPTION = f"""\
Converts each XML FILE in turn and writes its code stream to standard output,
in UTF-8, each stream followed by a line end, as xml2code writes them. A FILE of - (or no
FILE) is standard input. The bytes are decoded as xml2code decodes them.

A file that does not decode or parse is reported on standard error as
xml2code reports it: FILE: byte offset OFFSET: REASON, or FILE:LINE:COLUMN:
REASON and the line around the fault with a caret under it (COLUMN counts
UTF-16 code units from 1); and the next file is converted. Exit status:
{Status.CONVERTED} all converted; {Status.FAILED} some file did not decode or
parse; {Status.USAGE_OR_IO} a file could not be read, or there was no memory
to convert it, or standard output could not be written (one line on standard
error). An output pipe whose reader has gone ends the command quietly, as
SIGPIPE ends xml2code."""


def _end_by_broken_pipe() -> NoReturn:
    """Ends the process as SIGPIPE ends xml2code (a shell sees 128 + the
    signal's number), without a message; Python itself ignores SIGPIPE."""
    if hasattr(signal, "SIGPIPE"):
        signal.signal(signal.SIGPIPE, signal.SIG_DFL)
        os.kill(os.getpid(), signal.SIGPIPE)
    _discard_output()
    os._exit(Status.USAGE_OR_IO)


def _discard_output() -> None:
    """Standard output sent nowhere, so that what its buffer still holds
    cannot fail again when the interpreter flushes it at exit."""
    devnull = os.open(os.devnull, os.O_WRONLY)
    os.dup2(devnull, sys.stdout.fileno())
    os.close(devnull)


def _report(shown: str, error: Exception) -> Status:
    if isinstance(error, DecodingError):
        print(f"{shown}: byte offset {error.offset}: {error.reason}", file=sys.stderr)
        return Status.FAILED
    if isinstance(error, ParseError):
        print(f"{shown}:{error.line}:{error.column}: {error.reason}", file=sys.stderr)
        if error.context:
            print(error.context, file=sys.stderr)
        return Status.FAILED
    if isinstance(error, OSError):
        print(f"{_PROGRAM}: {shown}: {error.strerror or error}", file=sys.stderr)
    else:  # no memory for it
        print(f"{shown}: {error}", file=sys.stderr)
    return Status.USAGE_OR_IO


def main(arguments: Optional[List[str]] = None) -> int:
    parser = argparse.ArgumentParser(
        prog=_PROGRAM,
        description=_DESCRIPTION,
        formatter_class=argparse.RawDescriptionHelpFormatter,
    )
    parser.add_argument("files", metavar="FILE", nargs="*", help="XML files; - is standard input")
    parser.add_argument("--version", action="version", version=f"getcode {__version__}")
    options = parser.parse_args(arguments)
    status = Status.CONVERTED
    out = sys.stdout.buffer
    for name in options.files or ["-"]:
        shown = "<stdin>" if name == "-" else name
        try:
            stream = convert(sys.stdin.buffer) if name == "-" else convert_file(name)
        except (Error, OSError) as error:
            status = max(status, _report(shown, error))
            continue
        try:
            out.write(stream.encode("utf-8", "surrogatepass") + b"\n")
            out.flush()
        except BrokenPipeError:
            _end_by_broken_pipe()
        except OSError as error:
            print(f"{_PROGRAM}: standard output: cannot write: {error.strerror}", file=sys.stderr)
            _discard_output()
            return Status.USAGE_OR_IO
    return status


if __name__ == "__main__":
    sys.exit(main())
