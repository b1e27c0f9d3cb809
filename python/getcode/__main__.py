"""python -m getcode: converts XML files to code streams, as xml2code does
without options."""

import argparse
import sys
from typing import BinaryIO, List, Optional

from . import DecodingError, Error, ParseError, __version__, convert, convert_file

_DESCRIPTION = """\
Converts each XML FILE in turn and writes its code stream to standard output,
in UTF-8, each stream followed by a line end, as xml2code writes them. A FILE of - (or no
FILE) is standard input. The bytes are decoded as xml2code decodes them.

A file that does not decode or parse is reported on standard error, as
FILE: byte OFFSET: REASON or FILE:LINE:COLUMN: REASON and the start of the
line (COLUMN counts UTF-16 code units from 1), and the next file is
converted. Exit status: 0 all converted; 1 some file did not decode or
parse; 2 a file could not be read, or there was no memory to convert it."""


def _convert_one(name: str, stdin: BinaryIO) -> str:
    if name == "-":
        return convert(stdin.read())
    return convert_file(name)


def main(arguments: Optional[List[str]] = None) -> int:
    parser = argparse.ArgumentParser(
        prog="python -m getcode",
        description=_DESCRIPTION,
        formatter_class=argparse.RawDescriptionHelpFormatter,
    )
    parser.add_argument("files", metavar="FILE", nargs="*", help="XML files; - is standard input")
    parser.add_argument("--version", action="version", version=f"getcode {__version__}")
    options = parser.parse_args(arguments)
    status = 0
    out = sys.stdout.buffer
    for name in options.files or ["-"]:
        shown = "<stdin>" if name == "-" else name
        try:
            stream = _convert_one(name, sys.stdin.buffer)
        except DecodingError as error:
            print(f"{shown}: byte {error.offset}: {error.reason}", file=sys.stderr)
            status = max(status, 1)
            continue
        except ParseError as error:
            print(f"{shown}:{error.line}:{error.column}: {error.reason}", file=sys.stderr)
            print(f"  {error.excerpt}", file=sys.stderr)
            status = max(status, 1)
            continue
        except Error as error:  # no memory for it
            print(f"{shown}: {error}", file=sys.stderr)
            status = 2
            continue
        except OSError as error:
            print(f"python -m getcode: {shown}: {error.strerror or error}", file=sys.stderr)
            status = 2
            continue
        out.write(stream.encode("utf-8", "surrogatepass") + b"\n")
        out.flush()
    return status


if __name__ == "__main__":
    sys.exit(main())
