#include <gtest/gtest.h>

#include <string>

#include "Conversion.h"

namespace getcode::test {
namespace {

TEST(StreamFormat, RecordsOfTheDocumentElementDown) {
  ExpectStreams({
      {"empty element", u"<a/>", u"N000001aD"},
      {"worked example", u"<a x=\"1\"><b>hi</b><c/></a>",
       u"N000001aA000001x0000011N000001bT000002hiDN000001cDD"},
      {"text element", u"<a>text</a>", u"N000001aT000004textD"},
      {"empty attribute value", u"<a x=\"\"/>", u"N000001aA000001x000000D"},
      {"comment beside text", u"<a><!--c-->text</a>", u"N000001aD"},
      {"CDATA is no text", u"<a><![CDATA[x]]></a>", u"N000001aD"},
      {"text around a child is lost", u"<a>x<b/>y</a>", u"N000001aN000001bDD"},
      {"namespace declaration is an attribute", u"<p:a xmlns:p=\"u\"/>",
       u"N000003p:aA000007xmlns:p000001uD"},
      {"attributes come before children",
       u"<a x=\"1\" y=\"2\"><b/><c/><d/></a>",
       u"N000001aA000001x0000011A000001y0000012N000001bDN000001cDN000001dDD"},
      {"XML declaration writes nothing", u"<?xml version=\"1.0\"?>\n<a/>",
       u"N000001aD"},
      {"tag letters inside names and text", u"<NAD>DATN</NAD>",
       u"N000003NADT000004DATND"},
      {"astral character in text counts two units", u"<a>&#x10000;</a>",
       u"N000001aT000002\U00010000D"},
      {"astral character in an attribute value", u"<a v=\"&#x10000;\"/>",
       u"N000001aA000001v000002\U00010000D"},
  });
}

// The caller's text is read as the Unicode it is: no code page step, and an
// encoding declaration cannot change how it is read.
TEST(StreamFormat, NonAsciiTextIsKeptWhateverTheDeclarationSays) {
  ExpectStreams({
      {"no declaration", u"<a>é</a>", u"N000001aT000001éD"},
      {"UTF-16 declared",
       u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>é</a>",
       u"N000001aT000001éD"},
      {"ISO-8859-1 declared",
       u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><ä>€</ä>",
       u"N000001äT000001€D"},
      {"non-ASCII names and values", u"<日本 属性=\"値\"/>",
       u"N000002日本A000002属性000001値D"},
  });
}

std::u16string TextElement(std::size_t units, char16_t first) {
  std::u16string text(units, u'x');
  text[0] = first;
  return text;
}

// Prefixes are at least six digits and never cut, so a million units get a
// seven-digit prefix with nothing to mark its width.
TEST(StreamFormat, LengthPrefixWidensPastSixDigits) {
  for (std::size_t units : {std::size_t{999'999}, std::size_t{1'000'000}}) {
    std::u16string text = TextElement(units, u'7');
    std::u16string prefix = units == 999'999 ? u"999999" : u"1000000";
    Conversion result = Convert(u"<a>" + text + u"</a>");
    ASSERT_TRUE(result.Complete) << units;
    EXPECT_EQ(result.Output, u"N000001aT" + prefix + text + u"D") << units;
    EXPECT_TRUE(result.GuardIntact);
  }
}

}  // namespace
}  // namespace getcode::test
