"""to_xml(): a document that converts back to the very same stream, what it
refuses, and the same document as code2xml writes."""

import os
import random
import subprocess
import tempfile
import unittest

import getcode
from streams import field, issue_stream

# Streams and the documents written for them.
WRITTEN = [
    ("N000001aD", "<a/>\n"),
    (
        "N000001aA000001x0000011N000001bT000002hiDN000001cDD",
        '<a x="1"><b>hi</b><c/></a>\n',
    ),
    # &, <, > always; CR as a reference, else it would come back as LF.
    ("N000001aT000011<&>]]>\r\n\t'\"D", "<a>&lt;&amp;&gt;]]&gt;&#13;\n\t'\"</a>\n"),
    # Attribute values: white space other than a space as references.
    (
        "N000001aA000001k000008\t\n\r \"'<&D",
        '<a k="&#9;&#10;&#13; &quot;\'&lt;&amp;"/>\n',
    ),
    ("N000001aT000003\U0001F600\u00e9D", "<a>\U0001F600\u00e9</a>\n"),
    (
        "N000003p:aA000007xmlns:p000001uA000003p:k000000D",
        '<p:a xmlns:p="u" p:k=""/>\n',
    ),
    (
        "N000001aA000009xml:space000008preserveT000002 \tD",
        '<a xml:space="preserve"> \t</a>\n',
    ),
]

INDENTED = (
    "N000001rN000001aT000001xDN000001bN000001cDDN000001dA000001k000001vDD",
    '<r>\n  <a>x</a>\n  <b>\n    <c/>\n  </b>\n  <d k="v"/>\n</r>\n',
)

NO_DOCUMENT = "no document gives it"
# Streams no document gives, or broken ones: (offset, words of the message).
REFUSED = [
    ("N000001aX", 8, "unknown record tag"),
    ("N000003a bD", 0, "is not an XML name"),
    ("N0000011aD", 0, "is not an XML name"),
    ("N000000D", 0, "is not an XML name"),
    ("N000001aA000001-000000D", 8, "is not an XML name"),
    ("N000001aT000001\x01D", 8, "U+0001 cannot be written in XML"),
    ("N000001aA000001k000001\ufffeD", 8, "U+FFFE cannot be written in XML"),
    ("N000001aT000001\ud800D", 8, "U+D800 cannot be written in XML"),
    ("N000001aT000000D", 8, NO_DOCUMENT),
    ("N000001aT000002 \nD", 8, NO_DOCUMENT),
    # Only xml:space="preserve" itself keeps white space: not " preserve".
    ("N000001aA000009xml:space000009 preserveT000001 D", 39, NO_DOCUMENT),
    (
        "N000001aA000009xml:space000008preserveN000001bA000009xml:space000007defaultT000001 DD",
        75,
        NO_DOCUMENT,
    ),
]

# Documents that exercise what the stream keeps and what it drops.
DOCUMENTS = [
    '<a x="1"><b>hi</b><c/></a>',
    "<?xml version='1.0' encoding='UTF-8'?>\n<!-- c --><r><?pi x?><e>t</e></r><!-- after -->",
    "<r>\n  <a>&amp;&lt;&gt;&quot;&apos;</a>\n  <b>&#13;&#10;&#9;&#x1F600;</b>\n</r>",
    "<r><a>x<![CDATA[ <kept> ]]>y</a><b><![CDATA[only]]></b><c>mixed<d/>text</c></r>",
    '<r xml:space="preserve"><a> </a><b xml:space="default"> </b><c>\n\t</c></r>',
    '<r k="a&#9;b&#10;c&#13;d" l="  two  spaces  " m="line\none"/>',
    '<!DOCTYPE r [<!ENTITY e "entity text"><!ENTITY m "<x/>"><!ATTLIST r d CDATA "def" xml:space (default|preserve) "preserve">]><r><a>&e;</a><b>&m;</b><c> </c></r>',
    '<p:r xmlns:p="urn:p" xmlns="urn:d"><p:a p:k="v"/><b xmlns:q="urn:q" q:l=""/></p:r>',
    "<r>]]&gt; and ]]&gt;</r>",
    "<\u00e9l\u00e8ve \u65e5\u672c='\u8a9e'>\u00e9t\u00e9</\u00e9l\u00e8ve>",
]


def random_document(rng):
    """A document with the markup the stream keeps and the markup it drops;
    some of them do not convert."""
    names = ["a", "b", "p:c", "d-e", "\u00e9", "q:f"]
    pieces = [
        "x", " ", "\t", "\n", "\r\n", "&amp;", "&lt;", "&gt;", "]]&gt;", "&#13;", "&#9;", "&#10;",
        "&#x1F600;", "\U0001F601", "\u00e9", "'", '"', "0", "7", "<!--c-->", "<?pi d?>",
        "<![CDATA[<c>]]>", "&e;",
    ]

    def text():
        return "".join(rng.choice(pieces) for _ in range(rng.randrange(4)))

    def value():
        pieces = ["v", " ", "\t", "\n", "&#9;", "&#10;", "&#13;", "&amp;", "&lt;", "&quot;", "'", ">", "\U0001F600", "&e;"]
        return "".join(rng.choice(pieces) for _ in range(rng.randrange(4)))

    def element(depth):
        name = rng.choice(names)
        attributes = {}
        if depth == 1:
            attributes["xmlns:p"] = "urn:p"
            attributes["xmlns:q"] = "urn:q"
        for _ in range(rng.randrange(3)):
            attributes[rng.choice(["k", "l", "p:m", "xml:space", "xml:lang"])] = value()
        if "xml:space" in attributes and rng.random() < 0.7:
            attributes["xml:space"] = rng.choice(["preserve", "default"])
        start = "<" + name + "".join(f' {k}="{v}"' for k, v in attributes.items())
        shape = rng.randrange(4)
        if shape == 0:
            return start + "/>"
        content = text()
        if shape == 3 and depth < 5:
            content += "".join(element(depth + 1) + text() for _ in range(rng.randrange(1, 3)))
        return start + ">" + content + f"</{name}>"

    subset = ""
    if rng.random() < 0.3:
        subset = '<!DOCTYPE r [<!ENTITY e "ent&#13;ity"><!ATTLIST b d CDATA "def" xml:space (default|preserve) "preserve">]>'
    return subset + "<!--top-->" + element(1)


def converts(xml):
    try:
        return getcode.convert(xml)
    except getcode.ParseError:
        return None


class ToXml(unittest.TestCase):
    def test_written_documents(self):
        for stream, xml in WRITTEN:
            with self.subTest(stream=stream):
                self.assertEqual(getcode.to_xml(stream), xml)
                self.assertEqual(getcode.convert(xml), stream)

    def test_indented(self):
        stream, xml = INDENTED
        self.assertEqual(getcode.to_xml(stream, indent=True), xml)
        self.assertEqual(getcode.convert(xml), stream)

    def test_refused_streams(self):
        for stream, offset, message in REFUSED:
            with self.subTest(stream=stream):
                with self.assertRaises(getcode.StreamError) as caught:
                    getcode.to_xml(stream)
                self.assertEqual(caught.exception.offset, offset)
                self.assertIn(message, caught.exception.message)

    def test_an_ambiguous_stream_is_refused(self):
        with self.assertRaises(getcode.AmbiguousStreamError):
            getcode.to_xml(issue_stream())

    def test_long_fields_come_back(self):
        xml = f"<r><a>7{'x' * 999_999}</a><b k='12{'v' * 1_000_000}'/></r>"
        stream = getcode.convert(xml)
        self.assertEqual(getcode.convert(getcode.to_xml(stream)), stream)


class RoundTrip(unittest.TestCase):
    def check(self, xml):
        stream = converts(xml)
        if stream is None:
            return False
        for indent in (False, True):
            written = getcode.to_xml(stream, indent=indent)
            self.assertEqual(getcode.convert(written), stream, (xml, written))
        return True

    def test_documents(self):
        for xml in DOCUMENTS:
            with self.subTest(xml=xml):
                self.assertTrue(self.check(xml))

    def test_generated_documents(self):
        rng = random.Random(1217)
        converted = 0
        for number in range(600):
            xml = random_document(rng)
            with self.subTest(number=number, xml=xml):
                converted += self.check(xml)
        self.assertGreater(converted, 300)


class SameAsCode2xml(unittest.TestCase):
    def test_the_same_document(self):
        code2xml = os.environ["GETCODE_CODE2XML"]
        streams = [stream for stream, _ in WRITTEN] + [INDENTED[0]]
        streams += [getcode.convert(xml) for xml in DOCUMENTS]
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "stream.code")
            for stream in streams:
                with open(path, "wb") as file:
                    file.write(stream.encode("utf-16-le"))
                for indent in (False, True):
                    with self.subTest(stream=stream, indent=indent):
                        options = ["--utf16"] + (["--indent"] if indent else [])
                        run = subprocess.run([code2xml, *options, path], capture_output=True, check=True)
                        self.assertEqual(run.stdout.decode(), getcode.to_xml(stream, indent=indent))


if __name__ == "__main__":
    unittest.main()
