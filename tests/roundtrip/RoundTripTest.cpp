// Every document that converts comes back: its stream, written as XML by
// code2xml's writer and converted again, is the very same stream, plain and
// indented. The documents are generated ones, with the markup the stream
// keeps and the markup it drops, and the XML files of the system.
#include <Conversion.h>
#include <FileDecoding.h>
#include <InstalledDocuments.h>
#include <XmlWriting.h>
#include <getcode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using getcode::test::StreamOf;

// The first unit where two streams differ, for the failure message.
std::size_t Parting(const std::u16string& a, const std::u16string& b) {
  // Advances while both streams still have units and agree, so it returns the length of the
  // shorter stream when one is a prefix of the other; for "NA" against "NT" it returns 1.
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return at;
}

// Whether the document converts; if it does, its stream must come back.
bool ComesBack(const std::u16string& xml, const std::string& what) {
  // An empty optional means the document does not convert; returning false then lets callers count
  // only the documents that do, and no failure is added for them.
  std::optional<std::u16string> stream = StreamOf(xml);
  if (!stream) return false;
  // The same stream is written twice, plain and then indented, and each written form must convert
  // and give back exactly the units of the first stream.
  for (bool indent : {false, true}) {
    std::u16string written;
    try {
      written = code2xml::ToXml(*stream, {indent});
    } catch (const code2xml::StreamProblem& problem) {
      ADD_FAILURE() << what << ": not written: unit " << problem.Offset << ": "
                    << problem.what();
      // A stream the writer refuses is a failure, but the call still returns true, since the
      // document did convert; the indented pass is then not tried.
      return true;
    }
    std::optional<std::u16string> back = StreamOf(written);
    if (!back) {
      ADD_FAILURE() << what << (indent ? " (indented)" : "")
                    << ": the written document does not convert:\n"
                    << code2xml::ToUtf8(written);
    } else if (*back != *stream) {
      ADD_FAILURE() << what << (indent ? " (indented)" : "")
                    << ": another stream from unit " << Parting(*back, *stream)
                    << ":\n"
                    << code2xml::ToUtf8(written);
    }
  }
  return true;
}

std::u16string FromUtf8(std::string_view text) {
  return code2xml::FromUtf8(text);
}

// Documents with the markup the stream keeps and the markup it drops; some
// of them do not convert.
class DocumentMaker {
 public:
  explicit DocumentMaker(unsigned seed) : Random(seed) {}

  std::u16string Make() {
    std::string xml;
    // About three documents in ten get an internal subset declaring the entities e and m that Text
    // and Value may refer to, so in a document without it those references are undeclared and the
    // document does not convert, which is one reason not every generated document comes back.
    if (Chance(0.3))
      xml +=
          "<!DOCTYPE r [<!ENTITY e \"ent&#13;ity\"><!ENTITY m \"<m/>\">"
          "<!ATTLIST b d CDATA \"def\" "
          "xml:space (default|preserve) \"preserve\">]>";
    xml += "<!--top-->";
    Element(xml, 1);
    if (Chance(0.3)) xml += "\n<?after?>\n";
    return FromUtf8(xml);
  }

 private:
  // Chance and Below draw from the one mt19937 seeded in the constructor, so a given seed gives
  // the same documents in the same order; Below(n) yields 0 to n - 1 and needs n above zero.
  bool Chance(double p) { return std::bernoulli_distribution(p)(Random); }
  std::size_t Below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(Random);
  }
  template <std::size_t N>
  const char* Pick(const char* const (&items)[N]) {
    return items[Below(N)];
  }

  std::string Text() {
    static const char* const Pieces[] = {"x",         " ",
                                         "\t",        "\n",
                                         "\r\n",      "&amp;",
                                         "&lt;",      "&gt;",
                                         "]]&gt;",    "&#13;",
                                         "&#9;",      "&#10;",
                                         "&#x1F600;", "\xF0\x9F\x98\x81",
                                         "\xC3\xA9",  "'",
                                         "\"",        "0",
                                         "7",         "<!--c-->",
                                         "<?pi d?>",  "<![CDATA[<c>]]>",
                                         "&e;",       "&m;",
                                         "&#32;"};
    std::string text;
    // Below(5) gives zero to four pieces, so the text may be empty; Value does the same with zero
    // to three.
    for (std::size_t n = Below(5); n > 0; --n) text += Pick(Pieces);
    return text;
  }

  std::string Value() {
    static const char* const Pieces[] = {"v",
                                         " ",
                                         "\t",
                                         "\n",
                                         "&#9;",
                                         "&#10;",
                                         "&#13;",
                                         "&amp;",
                                         "&lt;",
                                         "&quot;",
                                         "'",
                                         ">",
                                         "\xF0\x9F\x98\x80",
                                         "&e;",
                                         "\r\n"};
    std::string value;
    for (std::size_t n = Below(4); n > 0; --n) value += Pick(Pieces);
    return value;
  }

  void Element(std::string& xml, int depth) {
    static const char* const Names[] = {"a",        "b",   "p:c", "d-e",
                                        "\xC3\xA9", "q:f", "r"};
    static const char* const Attributes[] = {
        "k", "l", "p:m", "xml:space", "xml:lang", "xmlns:s"};
    std::string name = Pick(Names);
    xml += "<" + name;
    std::vector<std::string> seen;
    // The root binds p and q, so names such as p:c and q:f and the attribute p:m deeper down have
    // their prefixes bound.
    if (depth == 1) xml += " xmlns:p=\"urn:p\" xmlns:q='urn:q'";
    // Below(3) tries at most two attributes, and a repeated pick is skipped rather than redrawn,
    // since a repeated attribute would not be well-formed; an element so gets zero, one or two.
    for (std::size_t n = Below(3); n > 0; --n) {
      std::string attribute = Pick(Attributes);
      if (std::find(seen.begin(), seen.end(), attribute) != seen.end())
        continue;
      seen.push_back(attribute);
      std::string value = Value();
      // Seven times in ten xml:space takes one of its two values; the rest keep whatever Value
      // built.
      if (attribute == "xml:space" && Chance(0.7))
        value = Chance(0.6) ? "preserve" : "default";
      // The declaration of s always gets a fixed value, since a random one, an empty one for
      // instance, would not bind the prefix.
      if (attribute == "xmlns:s") value = "urn:s";
      xml += " " + attribute + "=\"" + value + "\"";
    }
    // Four shapes, chosen evenly: an empty-element tag, text only, nothing or one white-space
    // piece, and text with one to three child elements, each followed by more text; children stop
    // at depth 6.
    switch (Below(4)) {
      case 0:
        xml += "/>";
        return;
      case 1:
        xml += ">" + Text();
        break;
      case 2:
        xml += ">";  // no content, or white space only
        if (Chance(0.5)) xml += Pick({" ", "\n  ", "\t"});
        break;
      default:
        xml += ">" + Text();
        if (depth < 6)
          for (std::size_t n = 1 + Below(3); n > 0; --n) {
            Element(xml, depth + 1);
            xml += Text();
          }
    }
    xml += "</" + name + ">";
  }

  std::mt19937 Random;
};

TEST(RoundTrip, HandWrittenDocuments) {
  const char* const documents[] = {
      "<a x=\"1\"><b>hi</b><c/></a>",
      "<r>&amp;&lt;&gt;&quot;&apos; ]]&gt; &#13;&#10;&#9;</r>",
      "<r k=\"a&#9;b&#10;c&#13;d\" l=\"  two  spaces  \" m=\"line\none\"/>",
      "<r xml:space=\"preserve\"><a> </a><b xml:space=\"default\"> </b>"
      "<c>\n\t</c><d>&#13;</d></r>",
      "<!DOCTYPE r [<!ENTITY e \"entity\"><!ATTLIST r d CDATA \"def\" "
      "xml:space (default|preserve) \"preserve\">]><r><a>&e;</a><c> </c></r>",
      "<p:r xmlns:p=\"urn:p\" xmlns=\"urn:d\"><p:a p:k=\"v\"/></p:r>",
      "<r><a>x<![CDATA[ <kept> ]]>y</a><c>mixed<d/>text</c></r>",
      "<\xC3\xA9l\xC3\xA8ve k=\"\xF0\x9F\x98\x80\">\xE6\x97\xA5</\xC3\xA9l\xC3"
      "\xA8ve>",
  };
  for (const char* xml : documents)
    EXPECT_TRUE(ComesBack(FromUtf8(xml), xml)) << xml << " does not convert";
}

TEST(RoundTrip, LongFieldsThatStartWithDigits) {
  std::u16string xml = u"<r><a>7" + std::u16string(999'999, u'x') +
                       u"</a><b k='12" + std::u16string(1'000'000, u'v') +
                       u"'/><c>" + std::u16string(150'000, u'3') + u"</c></r>";
  EXPECT_TRUE(ComesBack(xml, "long fields"));
}

TEST(RoundTrip, GeneratedDocuments) {
  // The fixed seed gives the same 20,000 documents on each run; since some of them do not convert,
  // the test asks only that more than half do.
  DocumentMaker maker(20261217);
  int converted = 0;
  for (int i = 0; i < 20000; ++i) {
    std::u16string xml = maker.Make();
    converted += ComesBack(
        xml, "document " + std::to_string(i) + ": " + code2xml::ToUtf8(xml));
  }
  std::printf("generated documents that convert: %d of 20000\n", converted);
  EXPECT_GT(converted, 10000);
}

TEST(RoundTrip, SystemDocuments) {
  std::size_t converted = 0, files = 0;
  for (const fs::path& path : getcode::test::InstalledXmlFiles()) {
    ++files;
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    std::u16string text;
    try {
      // A file that does not decode is skipped: it counts among the files but not among those that
      // convert.
      text = xml2code::DecodeXmlFile(bytes).Units;
    } catch (const xml2code::DecodingError&) {
      continue;
    }
    converted += ComesBack(text, path.string());
  }
  std::printf("system XML files that convert: %zu of %zu\n", converted, files);
  EXPECT_GT(converted, 0u) << "no installed XML file converts";
}

}  // namespace
