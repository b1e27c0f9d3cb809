"""Writes a document of about SIZE MB for bench/xml2code_stream.sh.

  python3 bench/stream_documents.py records|installed SIZE OUT

records: a data export, rows with attributes and text (some of it beyond
ASCII, with a character reference). installed: real content, every XML file
installed under /usr/share, /usr/lib, /etc and /usr/include that parses on
its own and needs no document type (nearly all: fontconfig, D-Bus, GNOME,
polkit, MIME, ...), each its own element under one root, repeated until
the size is reached.
"""
import os
import re
import sys
import xml.etree.ElementTree as ElementTree

ROOTS = ["/usr/share", "/usr/lib", "/etc", "/usr/include"]
DECLARATION = re.compile(rb"^\s*<\?xml[^>]*\?>")


def records():
    return "".join(
        '<row id="%d" kind="k%d" when="2026-12-17">caf\u00e9 %d &amp; more</row>\n'
        % (i, i % 7, i) for i in range(10000)).encode()


def installed():
    parts = []
    for root in ROOTS:
        for folder, _, files in os.walk(root):
            for name in sorted(files):
                path = os.path.join(folder, name)
                if not name.endswith(".xml") or not os.path.isfile(path):
                    continue
                try:
                    if os.path.getsize(path) > 4 << 20:
                        continue
                    data = open(path, "rb").read()
                    data.decode("utf-8")
                except (OSError, UnicodeDecodeError):
                    continue
                if b"<!DOCTYPE" in data or data.startswith(b"\xef\xbb\xbf"):
                    continue
                body = DECLARATION.sub(b"", data, count=1)
                try:
                    ElementTree.fromstring(body)
                except ElementTree.ParseError:
                    continue
                parts.append(body + b"\n")
    return b"".join(parts)


def main():
    kind, size, out = sys.argv[1], int(sys.argv[2]) * 1000000, sys.argv[3]
    cycle = records() if kind == "records" else installed()
    with open(out, "wb") as target:
        target.write(b'<?xml version="1.0" encoding="UTF-8"?>\n<corpus>\n')
        written = 0
        while written < size:
            target.write(cycle)
            written += len(cycle)
        target.write(b"</corpus>\n")


main()
