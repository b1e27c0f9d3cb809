"""The Python module against the built library (GETCODE_LIBRARY)."""

import unittest

import getcode

EXAMPLE = '<a x="1"><b>hi</b><c/></a>'
EXAMPLE_STREAM = "N000001aA000001x0000011N000001bT000002hiDN000001cDD"


class Convert(unittest.TestCase):
    def test_streams(self):
        cases = [
            (EXAMPLE, EXAMPLE_STREAM),
            # Lengths count UTF-16 units: a non-BMP character is two.
            ("<a>\U0001F600</a>", "N000001aT000002\U0001F600D"),
            ("<?xml version='1.0'?>\n<r>\n  <e k='&amp;'/>\n</r>", "N000001rN000001eA000001k000001&DD"),
        ]
        for xml, stream in cases:
            with self.subTest(xml=xml):
                self.assertEqual(getcode.convert(xml), stream)

    def test_parse_error_carries_reason_line_and_excerpt(self):
        with self.assertRaises(getcode.ParseError) as caught:
            getcode.convert("<a>\n  <b>x</c>\n</a>")
        error = caught.exception
        self.assertEqual((error.reason, error.line, error.excerpt), ("mismatched tag", 2, "  <b>x</c>"))
        # The end tag's name: the 9th unit of line 2, the 12th of the text.
        self.assertEqual((error.column, error.offset), (9, 12))

    def test_column_and_offset_count_utf16_units(self):
        with self.assertRaises(getcode.ParseError) as caught:
            getcode.convert("<a>\U0001F600</b>")
        self.assertEqual((caught.exception.column, caught.exception.offset), (8, 7))

    def test_empty_document_is_a_parse_error(self):
        with self.assertRaises(getcode.ParseError) as caught:
            getcode.convert("")
        self.assertEqual(caught.exception.line, 1)

    def test_zero_unit_is_refused_not_cut(self):
        with self.assertRaises(ValueError):
            getcode.convert("<a/>\0<b")


class Records(unittest.TestCase):
    def test_every_kind_with_depth_and_end_names(self):
        got = [(r.kind, r.name, r.value, r.depth) for r in getcode.records(EXAMPLE_STREAM)]
        self.assertEqual(
            got,
            [("N", "a", "", 1), ("A", "x", "1", 1), ("N", "b", "", 2), ("T", "", "hi", 2),
             ("D", "b", "", 2), ("N", "c", "", 2), ("D", "c", "", 2), ("D", "a", "", 1)],
        )

    def test_million_unit_text_starting_with_a_digit(self):
        text = "7" + "x" * 999_999
        stream = getcode.convert(f"<a>{text}</a>")
        self.assertTrue(stream.startswith("N000001aT10000007"))
        self.assertEqual([r.value for r in getcode.records(stream) if r.kind == "T"], [text])

    def test_faults_name_their_offset(self):
        cases = [
            ("", 0, "empty stream"),
            ("N000001aX", 8, "unknown record tag"),
            ("N00001xaD", 1, "not six digits"),
            ("N000005abD", 1, "runs past the end"),
            ("D", 0, "without an element start"),
            ("N000001aN000001bDT000001xD", 17, "beside child elements"),
            ("N000001aN000001bD", 17, "not closed"),
            ("N000001aDD", 9, "after the end"),
        ]
        for stream, offset, message in cases:
            with self.subTest(stream=stream):
                with self.assertRaises(getcode.StreamError) as caught:
                    list(getcode.records(stream))
                self.assertEqual(caught.exception.offset, offset)
                self.assertIn(message, caught.exception.message)


if __name__ == "__main__":
    unittest.main()
