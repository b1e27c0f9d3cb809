"""records(): structure, UTF-16 offsets, the width of long prefixes, and the
same reading as the C++ reader (getcode_stream_dump) stream by stream."""

import array
import os
import random
import re
import subprocess
import tempfile
import unittest
import xml.parsers.expat

import getcode
from streams import field, issue_stream, issue_text, million_holding, units

EXAMPLE_STREAM = "N000001aA000001x0000011N000001bT000002hiDN000001cDD"


def read(stream):
    """(tags, sizes of values, fault offset or None, ambiguous, message)."""
    tags, sizes = "", []
    try:
        for record in getcode.records(stream):
            tags += record.kind
            if record.kind in "AT":
                sizes.append(units(record.value))
    except getcode.StreamError as error:
        ambiguous = isinstance(error, getcode.AmbiguousStreamError)
        return tags, sizes, error.offset, ambiguous, error.message
    return tags, sizes, None, False, ""


def texts(stream):
    """The names and values of the records before the first fault."""
    out = []
    try:
        for record in getcode.records(stream):
            out += [record.name, record.value]
    except getcode.StreamError:
        pass
    return out


def as_surrogates(stream):
    """The same units, each character beyond the BMP held as its two
    surrogates."""
    units = array.array("H")
    units.frombytes(stream.encode("utf-16-le", "surrogatepass"))
    return "".join(map(chr, units))


class Records(unittest.TestCase):
    def test_every_kind_with_depth_and_end_names(self):
        got = [(r.kind, r.name, r.value, r.depth, r.offset) for r in getcode.records(EXAMPLE_STREAM)]
        self.assertEqual(
            got,
            [("N", "a", "", 1, 0), ("A", "x", "1", 1, 8), ("N", "b", "", 2, 23), ("T", "", "hi", 2, 31),
             ("D", "b", "", 2, 40), ("N", "c", "", 2, 41), ("D", "c", "", 2, 49), ("D", "a", "", 1, 50)],
        )

    def test_lengths_and_offsets_count_utf16_units(self):
        # Characters beyond the BMP are two units each, in names and values.
        stream = getcode.convert("<r k='\U0001F600x'><\u00e9>\U0001F600\U0001F601</\u00e9></r>")
        self.assertEqual(stream, "N000001rA000001k000003\U0001F600xN000001\u00e9T000004\U0001F600\U0001F601DD")
        got = [(r.kind, r.name, r.value, r.offset) for r in getcode.records(stream)]
        self.assertEqual(
            got,
            [("N", "r", "", 0), ("A", "k", "\U0001F600x", 8), ("N", "\u00e9", "", 25),
             ("T", "", "\U0001F600\U0001F601", 33), ("D", "\u00e9", "", 44), ("D", "r", "", 45)],
        )

    def test_unpaired_surrogates_are_units_too(self):
        stream = "N000001aT000002\ud800xD"
        self.assertEqual([r.value for r in getcode.records(stream)], ["", "\ud800x", ""])

    def test_the_stream_is_a_str(self):
        for stream in (EXAMPLE_STREAM.encode("utf-16-le"), b"N000001aD", bytearray(b"N000001aD"),
                       memoryview(b"N000001aD"), None, ["N000001aD"]):
            with self.subTest(type=type(stream).__name__):
                # At the call, not at the first record.
                with self.assertRaises(TypeError) as caught:
                    getcode.records(stream)
                self.assertIn(type(stream).__name__, str(caught.exception))

    def test_astral_characters_read_alike_as_one_character_or_two_surrogates(self):
        emoji = "\U0001F600"
        cases = [
            "N000001rA000001k000003" + emoji + "xN000001\u00e9T000004" + emoji + "\U0001F601DD",
            # Fields over many blocks of characters, then a prefix with two
            # readings, which the walk reads by units.
            "N000001rN000001aT" + field((emoji + "x") * 3000) + "DN000001bT" + field("7" + "x" * 999_999) + "DD",
            "N000001rT" + field("x" + emoji * 5000) + "X",
            # A field that ends inside a character: its first half.
            "N000001" + emoji + "D",
            # Both forms in one stream.
            "N000002a\ud83dT000004\ud83d\ude00" + emoji + "D",
        ]
        for stream in cases:
            split = as_surrogates(stream)
            with self.subTest(stream=stream[:40]):
                self.assertNotEqual(split, stream)
                self.assertEqual(dump_in_python(split), dump_in_python(stream))
                self.assertEqual(texts(split), texts(stream))
                for text in texts(stream):
                    self.assertIsNone(re.search("[\ud800-\udbff][\udc00-\udfff]", text))

    def test_values_hold_pairs_as_one_character(self):
        stream = "N000002a\ud83dT000004\ud83d\ude00x\udc00D"
        self.assertEqual(
            [(r.name, r.value, r.offset) for r in getcode.records(stream)],
            [("a\ud83d", "", 0), ("", "\U0001F600x\udc00", 9), ("a\ud83d", "", 20)],
        )
        with self.assertRaises(getcode.StreamError) as caught:
            list(getcode.records("N000001\U0001F600D"))
        self.assertEqual((caught.exception.offset, caught.exception.message), (8, "unknown record tag U+DE00"))

    def test_million_unit_text_starting_with_a_digit(self):
        text = "7" + "x" * 999_999
        stream = getcode.convert(f"<a>{text}</a>")
        self.assertTrue(stream.startswith("N000001aT10000007"))
        self.assertEqual([r.value for r in getcode.records(stream) if r.kind == "T"], [text])

    def test_faults_name_their_offset(self):
        cases = [
            ("", 0, "empty stream"),
            ("N000001aX", 8, "unknown record tag 'X'"),
            ("N000001a\u00e9", 8, "unknown record tag U+00E9"),
            ("N00001xaD", 1, "not six digits"),
            ("N0000", 1, "prefix runs past the end"),
            ("N000005abD", 1, "field runs past the end"),
            ("N000001aA000001x000009yD", 16, "field runs past the end"),
            ("D", 0, "without an element start"),
            ("A000001x000001y", 0, "outside any element"),
            ("N000001aN000001bDT000001xD", 17, "beside child elements"),
            ("N000001aT000001xN000001bDD", 16, "beside a text record"),
            ("N000001aT000001xT000001yD", 16, "second text"),
            ("N000001aN000001bDA000001x000000D", 17, "after the element's content"),
            ("N000001aN000001bD", 17, "not closed at the end of the stream (1 open)"),
            ("N000001aDD", 9, "after the end"),
            # A unit beyond the BMP before the fault: offsets count units.
            ("N000002\U00010400X", 9, "unknown record tag"),
        ]
        for stream, offset, message in cases:
            with self.subTest(stream=stream):
                with self.assertRaises(getcode.StreamError) as caught:
                    list(getcode.records(stream))
                self.assertNotIsInstance(caught.exception, getcode.AmbiguousStreamError)
                self.assertEqual(caught.exception.offset, offset)
                self.assertIn(message, caught.exception.message)


# The same table as tests/reader/PrefixWidthTest.cpp.
AMBIGUOUS = "ambiguous length prefix"
WIDTH_CASES = [
    ("issue example: a text or a text and an element", issue_stream(), ("NN", [], 17, True, AMBIGUOUS)),
    (
        "ambiguous attribute value",
        "N000001aA000001v1000000" + million_holding("A000001w", "z") + "D",
        ("N", [], 16, True, AMBIGUOUS),
    ),
    (
        "ambiguous attribute name",
        "N000001aA1000000" + million_holding("000000A000001w", "z", 6) + "000000D",
        ("N", [], 9, True, AMBIGUOUS),
    ),
    (
        "ambiguous element name",
        "N000001rN1000000" + million_holding("DN000001bT", "z") + "DD",
        ("N", [], 9, True, AMBIGUOUS),
    ),
    (
        "one valid reading, then an ambiguous prefix",
        "N000001rN000001aT" + field("7" + "x" * 999_999) + "DN000001aT1000000" + issue_text() + "DD",
        ("NNTDN", [1_000_000], 1_000_034, True, AMBIGUOUS),
    ),
    (
        "a million-unit text that starts with a digit",
        "N000001aT" + field("7" + "x" * 999_999) + "D",
        ("NTD", [1_000_000], None, False, ""),
    ),
    (
        "six digits where seven land inside a later text",
        "N000001aN000001bT" + field("0" + "x" * 99_999) + "DN000001fT" + field("y" * 1_000_000) + "DD",
        ("NNTDNTDD", [100_000, 1_000_000], None, False, ""),
    ),
    (
        "eight digits, with six and seven possible",
        "N000001aT" + field("5" + "x" * 9_999_999) + "D",
        ("NTD", [10_000_000], None, False, ""),
    ),
    (
        "a wide value after a wide name",
        "N000001aA" + field("n" + "m" * 999_999) + field("123" + "v" * 1_199_997) + "D",
        ("NAD", [1_200_000], None, False, ""),
    ),
    (
        "no valid reading: the wider one's fault is furthest",
        "N000001aT" + field("7" + "x" * 999_999) + "X",
        ("NT", [1_000_000], 1_000_016, False, "unknown record tag 'X'"),
    ),
    (
        "no valid reading: six digits, then seven, go furthest",
        "N000001aN000001bT" + field("0" + "x" * 99_999) + "DN000001fT" + field("y" * 1_000_000) + "X",
        ("NNTDNT", [100_000, 1_000_000], 1_100_040, False, "unknown record tag 'X'"),
    ),
    (
        "no valid reading: readings that meet fail as the narrower",
        "N000001rN000001aT1000000" + issue_text() + "XD",
        ("NNTDNT", [100_000, 899_985], 1_000_024, False, "unknown record tag 'X'"),
    ),
    (
        "no valid reading: the furthest fault, though it came first",
        "N000001rN000001aT1000000" + "x" * 99_999 + "DN000001bT899984" + "y" * 899_984 + "DNxyz",
        ("NNTDNTD", [100_000, 899_984], 1_000_025, False, "length prefix is not six digits"),
    ),
    (
        "no valid reading: of two faults at one offset, the narrower",
        "N000001aA000001v1000000" + million_holding("A000001w", "z", 1) + "Nq",
        ("NAA", [100_000, 899_988], 1_000_024, False, "unknown record tag 'q'"),
    ),
    (
        "no valid reading: readings that meet as the narrower, whichever was first",
        "N000001rN000001aT1000000" + "x" * 99_999 + "DN000001bT8999855" + "y" * 899_984
        + "DN000001cT" + field("x" * 9_500_000) + "X",
        ("NNTDNTDNT", [100_000, 899_985, 9_500_000], 10_500_041, False, "unknown record tag 'X'"),
    ),
    (
        "a seven-digit reading that does not fit is none",
        "N000001aT1000000" + "x" * 500_000 + "D",
        ("NT", [100_000], 100_015, False, "unknown record tag 'x'"),
    ),
    (
        "a field that fits no reading",
        "N000001aT9000000" + "x" * 50_000 + "D",
        ("N", [], 9, False, "field runs past the end"),
    ),
]


class PrefixWidth(unittest.TestCase):
    def test_table(self):
        for title, stream, expected in WIDTH_CASES:
            with self.subTest(title):
                got = read(stream)
                self.assertEqual(got[:4], expected[:4])
                self.assertIn(expected[4], got[4])

    def test_two_documents_with_one_stream_are_reported_ambiguous(self):
        text = issue_text()
        one = getcode.convert(f"<r><a>{text}</a></r>")
        other = getcode.convert(f"<r><a>0{text[:99_999]}</a><b>{text[99_999 + 16:]}</b></r>")
        self.assertEqual(one, other)
        with self.assertRaises(getcode.AmbiguousStreamError) as caught:
            list(getcode.records(one))
        self.assertEqual(caught.exception.offset, 17)

    def test_many_second_readings_are_followed_in_one_pass(self):
        # See ManySecondReadingsAreFollowedInOnePass in the C++ tests.
        stream = "N000001r" + ("N000001aT" + field("1" + "x" * 99_999) + "D") * 200 + "D"
        self.assertEqual(len(list(getcode.records(stream))), 2 + 3 * 200)


def fork_stream(increments, narrow, closing=None):
    """A stream with one prefix of two readings per increment, and the
    document that gives it when the prefixes numbered in `narrow` are read
    with six digits and the others with seven. Each is "N000001tT1000000"
    and a million units, then "D": with seven digits one text; with six a
    text of 100,000 units, the end of t, and increment + 1 element starts
    that the "D" leaves increment deeper. Readings of the prefixes before
    a point sit at as many depths as the sums of their increments. `closing`
    "D"s end the stream (by default, those of that document)."""
    stream, document = ["N000001r"], ["<r>"]
    for number, increment in enumerate(increments):
        opened = "N000001x" * (increment + 1)
        filler = 1_000_000 - 100_000 - len(opened) - 16
        payload = "x" * 99_999 + "D" + opened + "N000001yT" + field("w" * filler) + "D"
        stream.append("N000001tT1000000" + payload + "D")
        if number in narrow:
            document.append("<t>0" + "x" * 99_999 + "</t>" + "<x>" * (increment + 1) + "<y>" + "w" * filler + "</y></x>")
        else:
            document.append("<t>" + payload + "</t>")
    deeper = sum(increments[number] for number in narrow)
    stream.append("N000001zD" * 3 + "D" * (deeper + 1 if closing is None else closing))
    document.append("<z/>" * 3 + "</x>" * deeper + "</r>")
    return "".join(stream), "".join(document)


def expat_records(document):
    """(kind, name, value, depth) of each record, from pyexpat's events."""
    out, open_elements = [], []  # per open element: [its text, has a child]
    parser = xml.parsers.expat.ParserCreate()
    parser.ordered_attributes = True

    def start(name, attributes):
        if open_elements:
            open_elements[-1][1] = True
        depth = len(open_elements) + 1
        out.append(("N", name, "", depth))
        for at in range(0, len(attributes), 2):
            out.append(("A", attributes[at], attributes[at + 1], depth))
        open_elements.append(["", False])

    def text(data):
        open_elements[-1][0] += data

    def end(name):
        value, has_child = open_elements.pop()
        depth = len(open_elements) + 1
        if value and not has_child:
            out.append(("T", "", value, depth))
        out.append(("D", name, "", depth))

    parser.StartElementHandler, parser.CharacterDataHandler, parser.EndElementHandler = start, text, end
    parser.Parse(document, True)
    return out


class ReadingsAtDifferentDepths(unittest.TestCase):
    def test_the_one_valid_reading_among_many_depths(self):
        cases = [
            ([1, 2, 4], {0, 1, 2}),  # 8 readings at 8 depths, at one offset
            ([1, 2, 4], {0, 2}),
            ([1, 2, 4], set()),
            ([1, 2, 4, 8, 16, 32], {0, 1, 2, 3, 4, 5}),  # 64
            # Two readings meet at one node and depth and then fail together.
            ([3, 1, 1], {0}),
        ]
        for increments, narrow in cases:
            with self.subTest(increments=increments, narrow=narrow):
                stream, document = fork_stream(increments, narrow)
                self.assertEqual(getcode.convert(document), stream)
                got = list(getcode.records(stream))
                self.assertEqual([(r.kind, r.name, r.value, r.depth) for r in got], expat_records(document))
                self.assertEqual("".join(stream[r.offset] for r in got), "".join(r.kind for r in got))

    def test_readings_that_meet_at_one_depth_or_none_that_closes(self):
        meet, _ = fork_stream([2, 2], set(), closing=3)
        too_many, _ = fork_stream([1, 2, 4], set(), closing=9)
        too_few, _ = fork_stream([1, 2, 4], set(), closing=0)
        cases = [
            # Six digits at either prefix close the document: two readings.
            (meet, ("NN", [], 17, True, AMBIGUOUS)),
            # Every reading ends the document before the stream's end.
            (too_many, (None, None, len(too_many) - 1, False, "data after the end of the stream")),
            # None does; the narrowest, six digits everywhere, has 8 open.
            (too_few, (None, None, len(too_few), False, "not closed at the end of the stream (8 open)")),
        ]
        for stream, expected in cases:
            with self.subTest(expected=expected):
                got = read(stream)
                if expected[0] is not None:
                    self.assertEqual(got[:2], expected[:2])
                self.assertEqual(got[2:4], expected[2:4])
                self.assertIn(expected[4], got[4])


def dump_in_python(stream):
    lines = []
    try:
        for r in getcode.records(stream):
            lines.append(f"{r.kind} {r.depth} {r.offset} {units(r.name)} {units(r.value)}")
    except getcode.StreamError as error:
        ambiguous = int(isinstance(error, getcode.AmbiguousStreamError))
        lines.append(f"fault {error.offset} {ambiguous} {error.message}")
    else:
        lines.append("valid")
    return lines


def mutate(rng, stream):
    """One small edit where readings are decided: a prefix, a tag, the end."""
    spots = [i for i, unit in enumerate(stream[:2_000_000]) if unit in "NATD"] or [0]
    at = min(len(stream), rng.choice(spots) + rng.randrange(0, 12))
    edit = rng.randrange(5)
    if edit == 0:
        return stream[:at] + stream[at + 1 :]
    if edit == 1:
        return stream[:at] + rng.choice("0123456789NATDx") + stream[at:]
    if edit == 2:
        return stream[:at] + rng.choice("0123456789NATD") + stream[at + 1 :]
    if edit == 3:
        return stream[: len(stream) - rng.randrange(1, 4)]
    return stream + rng.choice(["D", "N000001aD", "0"])


def random_stream(rng):
    """A stream the library could write, small and sometimes with fields of
    a hundred thousand or a million units that start with digits."""
    def text():
        size = rng.choice([0, 1, 3, 99_999, 100_000, 999_999, 1_000_000, 1_000_005])
        lead = rng.choice(["", "0", "1", "12", "9"])
        return (lead + "x" * size)[: max(size, 1)]

    def element(depth):
        out = "N" + field(rng.choice(["a", "bb", "\U00010400"]))
        for _ in range(rng.randrange(3)):
            out += "A" + field(rng.choice(["k", "l"])) + field(text() if rng.random() < 0.3 else "v")
        shape = rng.randrange(3)
        if shape == 1:
            out += "T" + field(text())
        elif shape == 2 and depth < 4:
            out += "".join(element(depth + 1) for _ in range(rng.randrange(1, 3)))
        return out + "D"

    return element(1)


class SameAsTheCxxReader(unittest.TestCase):
    def setUp(self):
        self.dump = os.environ["GETCODE_STREAM_DUMP"]
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def dump_in_cxx(self, stream):
        path = os.path.join(self.folder.name, "stream")
        with open(path, "wb") as file:
            file.write(stream.encode("utf-16-le", "surrogatepass"))
        run = subprocess.run([self.dump, path], capture_output=True, text=True, check=True)
        return run.stdout.splitlines()

    def test_table_and_random_streams_read_alike(self):
        rng = random.Random(20261217)
        streams = [stream for _, stream, _ in WIDTH_CASES]
        streams += [EXAMPLE_STREAM, "", "N000001a", "N000002\U00010400\ud800D"]
        for _ in range(60):
            stream = random_stream(rng) if rng.random() < 0.5 else rng.choice(streams[:14])
            streams.append(stream)
            streams.append(mutate(rng, stream))
        # Readings at many depths at one offset, meeting, or all failing.
        streams += [fork_stream([1, 2, 4], {0, 2})[0], fork_stream([2, 2], set(), closing=3)[0]]
        streams += [fork_stream([1, 2, 4], set(), closing=closing)[0] for closing in (0, 9)]
        ambiguous = faults = 0
        for number, stream in enumerate(streams):
            with self.subTest(number=number, size=len(stream)):
                expected = self.dump_in_cxx(stream)
                self.assertEqual(dump_in_python(stream), expected)
                # The same units with characters beyond the BMP as surrogates.
                if not stream.isascii():
                    self.assertEqual(dump_in_python(as_surrogates(stream)), expected)
                faults += expected[-1].startswith("fault")
                ambiguous += expected[-1].startswith("fault") and expected[-1].split()[2] == "1"
        # The streams reach every outcome.
        self.assertGreater(faults, 10)
        self.assertGreater(ambiguous, 3)
        self.assertGreater(len(streams) - faults, 10)


if __name__ == "__main__":
    unittest.main()
