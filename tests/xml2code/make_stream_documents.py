"""Writes the documents the stream test converts into the current folder.

Each holds more than 2 MiB of records before what it is about, so that a
stream has read and written much of it before meeting its tail: an entity
declared in the document type and used only at the end, a name beyond ASCII,
a fault of the document, bytes that do not decode, a fault on a long line,
and the same in ISO-8859-1 and in UTF-16.
"""

RECORD = '<rec id="{0}" kind="k{1}">caf\u00e9 {0} \U0001F600 &amp; more</rec>\n'


def records(count=40000):
    return "".join(RECORD.format(i, i % 7) for i in range(count))


def write(name, text, encoding="utf-8", tail=b""):
    with open(name, "wb") as out:
        out.write(text.encode(encoding) + tail)


body = records()
write("records.xml", "<r>\n" + body + "</r>")
write("late-entity.xml",
      '<!DOCTYPE r [<!ENTITY late "declared, used once at the end">]>\n'
      "<r>\n" + body + "<end>&late;</end></r>")
write("late-name.xml", "<r>\n" + body + "<donn\u00e9es a=\"1\">x</donn\u00e9es></r>")
write("late-fault.xml", "<r>\n" + body + "<a>\n  <b>x</c>\n</a></r>")
write("late-bytes.xml", "<r>\n" + body, tail=b"<a>caf\xe9</a></r>")
write("long-line-fault.xml",
      "<r>\n" + body + "<e/>" * 60 + "<x></y>" + "<e/>" * 60 + "</r>")
write("latin1-fault.xml",
      '<?xml version="1.0" encoding="ISO-8859-1"?>\n<r>\n'
      + records().replace("\U0001F600", "\u00a4") + "<\u00e9>\u00e9</\u00e8></r>",
      encoding="iso-8859-1")
write("utf16-fault.xml", "\ufeff<r>\n" + body + "<a>\t\U0001F600</b></r>",
      encoding="utf-16-le")
