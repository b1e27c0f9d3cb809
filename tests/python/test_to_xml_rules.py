"""to_xml() accepts exactly the streams a document gives: whatever it writes,
convert() gives back as the very same stream; whatever it refuses, the plain
document for the stream does not give it either, and the StreamError names
the record at fault. Names, prefixes, namespace declarations and repeated
attributes are held to the library itself."""

import random
import unittest

import getcode
from streams import field


def start(name):
    return "N" + field(name)


def attribute(name, value):
    return "A" + field(name) + field(value)


def converts(xml):
    try:
        return getcode.convert(xml)
    except (getcode.ParseError, ValueError):
        return None


_TEXT = str.maketrans({"&": "&amp;", "<": "&lt;", ">": "&gt;", "\r": "&#13;"})
_VALUE = str.maketrans(
    {"&": "&amp;", "<": "&lt;", ">": "&gt;", "\r": "&#13;", '"': "&quot;", "\t": "&#9;", "\n": "&#10;"}
)


def plain_document(stream):
    """The document for a stream written without any check; None when the
    stream does not read."""
    out = []
    start_open = False
    try:
        for kind, name, value, _, _ in getcode.records(stream):
            if kind == "N":
                out.append((">" if start_open else "") + "<" + name)
                start_open = True
            elif kind == "A":
                out.append(f' {name}="{value.translate(_VALUE)}"')
            elif kind == "T":
                out.append(">" + value.translate(_TEXT))
                start_open = False
            else:
                out.append("/>" if start_open else f"</{name}>")
                start_open = False
    except getcode.StreamError:
        return None
    return "".join(out)


def record_offsets(stream):
    return {record.offset for record in getcode.records(stream)}


NAME = "is not an XML name"
# (stream, offset of the refusal or None when written, words of the message)
CASES = [
    # Characters the parser does not take in names.
    *[(start(name) + "D", 0, NAME) for name in
      ["\u037f", "\u2070", "\u3001", "\ufffd", "\u200c", "\u0f00", "a\u0487", "\U00010000",
       "a\U0001f600", "a\ud800", "\udc00", "\u00b7", "a b", ""]],
    (start("a") + attribute('b="1" c', "2") + "D", 8, NAME),
    (start("a\u00b7\u0e01\u0300") + "D", None, ""),
    (start("\u00b5\u00aa\u00ba") + "D", None, ""),  # names only as UTF-16
    # Prefixes: up to the first colon, bound by a non-empty xmlns:prefix on
    # the element or one around it.
    ("N000003a:bD", 0, "unbound prefix 'a' in 'a:b'"),
    ("N000005a:b:cD", 0, "unbound prefix 'a'"),
    (start("a:b:c") + attribute("xmlns:a", "u") + "D", None, ""),
    (start("a:b:c") + attribute("xmlns:a:b", "u") + "D", 0, "unbound prefix 'a'"),
    (start("a:") + attribute("xmlns:a", "u") + "D", None, ""),
    (start(":a") + "D", 0, "unbound prefix ''"),
    (start(":a") + attribute("xmlns:", "u") + "D", None, ""),
    (start("xml:a") + attribute("xml:b", "1") + "D", None, ""),
    (start("xmlns:a") + "D", 0, "unbound prefix 'xmlns'"),
    (start("p:a") + attribute("xmlns:p", "") + "D", 0, "unbound prefix"),
    (start("a") + attribute("p:x", "1") + attribute("xmlns:p", "u") + "D", None, ""),
    (start("a") + attribute("xmlns:p", "u") + attribute("q:x", "1") + "D", 29, "unbound prefix 'q' in 'q:x'"),
    (start("a") + attribute("xmlns:p", "u") + start("b") + attribute("xmlns:p", "") + start("p:c") + "DDD",
     57, "unbound prefix 'p'"),
    (start("a") + attribute("xmlns:p", "u") + start("b") + attribute("xmlns:p", "") + "D" + start("p:c") + "DD",
     None, ""),
    # Attributes: compared as written.
    ("N000001aA000001x0000011A000001x0000012D", 23, "repeated attribute 'x'"),
    (start("a") + attribute("xmlns:p", "u") + attribute("xmlns:p", "v") + "D", 29, "repeated attribute 'xmlns:p'"),
    (start("a") + attribute("xmlns:p", "u") + attribute("xmlns:q", "u") + attribute("p:x", "1")
     + attribute("q:x", "1") + "D", None, ""),
    # Messages: one line, escaped, cut short.
    (start("\0") + "D", 0, "'\\x00' is not an XML name"),
    (start("a\n\u202eb") + "D", 0, "'a\\n\\u202eb' is not an XML name"),
    (start("1" + "x" * 99) + "D", 0, "'1" + "x" * 39 + "'\u2026 (100 units) is not"),
]


class Generator:
    GOOD = ["a", "b", "p:a", "q:b", "p:", "a:b:c", ":a", "xml:a", "xmlns:a", "xmlns", "\u00e9", "a\u00b7-1.", "_",
            "\u0e01", "\u00b5"]
    BAD = ["", "1a", "-a", "a b", "a>", "\u037f", "a\u0487", "\U00010000", "a\ud800", "\udc00a", "a\u200c", "\0",
           "\u00b7", "a\u3001", 'a"', "a="]
    ATTRIBUTES = ["x", "y", "p:x", "q:x", "xmlns:p", "xmlns:q", "xmlns:", "xmlns", "xml:space", "xml:lang",
                  "xmlns:xml", "xmlns:a:b", "a:b:c"]
    VALUES = ["u", "u", "", "preserve", 'a&b<c>"', "\t\n\r ", "\U0001f600", "\ud800", "\x01", "\ufffe", "]]>"]
    TEXTS = ["x", "x", " ", "", "\r\n", "<&>]]>", "\U0001f600\u00e9", "\udbff", "\x0b", "\uffff", "7"]
    UNITS = "NATD0123456789:xp \ud800\udc00\u00e9\u037f\"<&"

    def __init__(self, seed):
        self.random = random.Random(seed)

    def name(self):
        return self.random.choice(self.BAD if self.random.randrange(12) == 0 else self.GOOD)

    def attribute_name(self):
        return self.name() if self.random.randrange(8) == 0 else self.random.choice(self.ATTRIBUTES)

    def stream(self, depth=1):
        r = self.random
        out = start(self.name())
        for _ in range(r.randrange(4)):
            out += attribute(self.attribute_name(), r.choice(self.VALUES))
        shape = r.randrange(3 if depth < 4 else 2)
        if shape == 1:
            out += "T" + field(r.choice(self.TEXTS))
        elif shape == 2:
            out += "".join(self.stream(depth + 1) for _ in range(1 + r.randrange(3)))
        return out + "D"

    def mutated(self, stream):
        r = self.random
        units = list(stream)
        for _ in range(1 + r.randrange(3)):
            if not units:
                break
            at = r.randrange(len(units))
            how = r.randrange(4)
            if how == 0:
                units[at] = r.choice(self.UNITS)
            elif how == 1:
                del units[at]
            elif how == 2:
                units.insert(at, r.choice(self.UNITS))
            else:
                units[at:at] = units[at : at + r.randrange(12)]
        return "".join(units)

    def rearranged(self, stream):
        """Records repeated, dropped, renamed or added; still readable."""
        r = self.random
        records = [[kind, name, value] for kind, name, value, _, _ in getcode.records(stream)]
        for _ in range(1 + r.randrange(3)):
            at = r.randrange(len(records))
            record = records[at]
            how = r.randrange(4)
            if how == 0 and record[0] == "A":
                records.insert(at, list(record))
            elif how == 1 and record[0] == "A":
                del records[at]
            elif how == 2 and record[0] in "NA":
                record[1] = self.name() if record[0] == "N" else self.attribute_name()
            elif how == 3 and record[0] in "NA":
                records.insert(at + 1, ["A", self.attribute_name(), r.choice(self.VALUES)])
        out = []
        for kind, name, value in records:
            out.append({"N": lambda: start(name), "A": lambda: attribute(name, value),
                        "T": lambda: "T" + field(value), "D": lambda: "D"}[kind]())
        return "".join(out)


class Rules(unittest.TestCase):
    def holds(self, stream):
        """The property for one stream; whether to_xml() wrote it."""
        plain = plain_document(stream)
        plain_comes_back = plain is not None and converts(plain) == stream
        try:
            written = getcode.to_xml(stream)
        except getcode.StreamError as error:
            self.assertFalse(plain_comes_back, (stream, plain, error.message))
            self.assertLessEqual(error.offset, len(stream.encode("utf-16-le", "surrogatepass")) // 2)
            if plain is not None:
                self.assertIn(error.offset, record_offsets(stream), (stream, error.message))
            self.assertNotRegex(error.message, "[\0\n\r]")
            self.assertLess(len(error.message), 400)
            return False
        self.assertEqual(converts(written), stream, (stream, written))
        return True

    def test_cases(self):
        for stream, offset, words in CASES:
            with self.subTest(stream=stream):
                self.assertEqual(self.holds(stream), offset is None)
                if offset is None:
                    continue
                with self.assertRaises(getcode.StreamError) as caught:
                    getcode.to_xml(stream)
                self.assertEqual(caught.exception.offset, offset)
                self.assertIn(words, caught.exception.message)

    def test_long_name_in_a_short_message(self):
        with self.assertRaises(getcode.StreamError) as caught:
            getcode.to_xml("N" + "1" * 200_000)
        self.assertEqual(caught.exception.offset, 0)
        self.assertEqual(caught.exception.message, "'" + "1" * 40 + "'\u2026 (111111 units) is not an XML name")

    def test_every_character_in_names(self):
        """Every BMP character, first in a name and after a letter, and some
        beyond it: written exactly when the library takes the name."""
        written = 0
        characters = [chr(c) for c in range(1, 0x10000)] + ["\U00010000", "\U0001f600", "\U000effff"]
        for c in characters:
            for name in (c, "a" + c):
                stream = start(name) + "D"
                taken = converts(f"<{name}/>") == stream
                try:
                    getcode.to_xml(stream)
                    accepted = True
                except getcode.StreamError:
                    accepted = False
                self.assertEqual(accepted, taken, ascii(name))
                written += accepted
        self.assertGreater(written, 40_000)

    def test_random_streams(self):
        generator = Generator(20240611)
        written = sum(self.holds(generator.stream()) for _ in range(1500))
        self.assertTrue(150 < written < 1350, written)

    def test_mutated_streams(self):
        generator = Generator(7)
        written = sum(self.holds(generator.mutated(generator.stream())) for _ in range(1500))
        self.assertGreater(written, 0)

    def test_rearranged_streams(self):
        generator = Generator(99)
        written = sum(self.holds(generator.rearranged(generator.stream())) for _ in range(1500))
        self.assertTrue(150 < written < 1350, written)


if __name__ == "__main__":
    unittest.main()
