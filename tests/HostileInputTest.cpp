/*
 * Feeds the library input built to strain it: entity and default-attribute amplification,
 * misaligned pointers, fields of millions of units, tens of thousands of attributes, and long
 * streams checked back with CheckCodeStream. Most cases go through Convert from Conversion.h. The
 * amplification and alignment tests also call GetCode or GetCodeEx directly, to see how far the
 * unbounded entry writes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <getcode_reader.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "Conversion.h"

namespace getcode::test {
namespace {

using namespace std::string_view_literals;

std::u16string Repeat(std::u16string_view text, std::size_t times) {
  std::u16string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// Amplification through entities ends in a report, never in a long expansion.
TEST(HostileInput, EntityAmplificationIsRefused) {
  // wide names one 50 000-unit entity 50 000 times. nested builds nine levels, each naming the
  // level below ten times, so &e9; stands for 10^9 copies of "lol".
  std::u16string wide = u"<!DOCTYPE a [<!ENTITY e \"" +
                        std::u16string(50'000, u'x') + u"\">]><a>" +
                        Repeat(u"&e;", 50'000) + u"</a>";
  std::u16string nested = u"<!DOCTYPE a [<!ENTITY e0 \"lol\">";
  for (char16_t level = u'1'; level <= u'9'; ++level)
    nested += u"<!ENTITY e" + std::u16string(1, level) + u" \"" +
              Repeat(u"&e" + std::u16string(1, level - 1) + u";", 10) + u"\">";
  nested += u"]><a v=\"&e9;\"/>";

  for (const std::u16string& xml : {wide, nested}) {
    Conversion result = Convert(xml);
    EXPECT_FALSE(result.Complete);
    EXPECT_TRUE(result.ReportTerminated);
    EXPECT_NE(result.Output.find(u"amplification"), std::u16string::npos)
        << Printable(result.Output.substr(0, 100));
  }
}

// Attribute defaults copied into every element: past the threshold, a
// stream longer than the factor allows ends in a report naming the line of
// the element where it passed the limit, and the unbounded entry point wrote
// no more than the limit before it.
TEST(HostileInput, AttributeDefaultsCannotAmplifyWithoutBound) {
  constexpr std::size_t ValueUnits = 10'000;
  const std::u16string head = u"<!DOCTYPE r [<!ATTLIST e d CDATA \"" +
                              std::u16string(ValueUnits, u'V') +
                              u"\">]>\n<r>\n";
  const std::u16string element = u"<e/>\n";
  // One element's records: "N000001e" 8, "A000001d" 8, the value's prefix "010000" 6, the value 10
  // 000, and "D" 1, which is 10 023 units. The 9 taken off the threshold is the root's "N000001r"
  // and its "D".
  constexpr std::size_t PerElement = 8 + 8 + 6 + ValueUnits + 1;
  constexpr std::size_t Fitting = (GETCODE_OUTPUT_THRESHOLD - 9) / PerElement;

  Conversion below = Convert(head + Repeat(element, Fitting) + u"</r>");
  EXPECT_TRUE(below.Complete);
  EXPECT_EQ(below.Needed, 8 + Fitting * PerElement + 1);

  // Elements start on line 3; the first one that cannot fit trips.
  std::u16string above = head + Repeat(element, 2 * Fitting) + u"</r>";
  Conversion refused = Convert(above);
  EXPECT_FALSE(refused.Complete);
  EXPECT_EQ(
      refused.Output,
      u"Error:code stream amplification limit exceeded\r\nLine: " +
          [](std::size_t line) {
            std::u16string digits;
            for (char c : std::to_string(line)) digits += c;
            return digits;
          }(3 + Fitting) +
          u"\r\n<e/>");

  // The area is filled with '~' 16 units past the threshold. Those units staying untouched shows
  // the unbounded entry wrote no further than the limit.
  std::vector<char16_t> area(GETCODE_OUTPUT_THRESHOLD + 16, u'~');
  EXPECT_FALSE(GetCode(above.c_str(), area.data()));
  EXPECT_EQ(std::u16string_view(area.data(), 6), u"Error:");
  EXPECT_EQ(std::u16string_view(area.data() + GETCODE_OUTPUT_THRESHOLD, 16),
            std::u16string(16, u'~'));
}

// A long document may have a long stream: the limit grows with what is read.
TEST(HostileInput, LongDocumentsMayHaveLongStreams) {
  // 200 000 short elements make a long document. Its stream of 8 + 200 000 × 123 + 1 units must
  // still convert whole.
  std::u16string xml = u"<!DOCTYPE r [<!ATTLIST e d CDATA \"" +
                       std::u16string(100, u'V') + u"\">]><r>" +
                       Repeat(u"<e/>", 200'000) + u"</r>";
  Conversion result = Convert(xml);
  EXPECT_TRUE(result.Complete) << Printable(result.Output.substr(0, 80));
  EXPECT_EQ(result.Needed, 8 + 200'000 * (8 + 8 + 6 + 100 + 1) + 1);
}

// The text and the area may sit at odd addresses; the output is the same.
TEST(HostileInput, OddAddressesGiveTheSameOutput) {
  for (std::u16string_view xml :
       {u"<a x=\"1\">\U0001F600</a>"sv, u"\uFEFF<p:a/>"sv, u"<a><b></a>"sv}) {
    Conversion aligned = Convert(xml);
    // One extra leading byte puts both text and area at odd addresses. The capacity is exactly the
    // size measured at normal alignment.
    std::vector<unsigned char> text((xml.size() + 1) * 2 + 1);
    std::memcpy(text.data() + 1, xml.data(), xml.size() * 2);
    std::vector<unsigned char> area((aligned.Needed + 4) * 2 + 1, 0x7E);
    std::size_t needed = 0;
    bool complete = GetCodeEx(
        reinterpret_cast<const char16_t*>(text.data() + 1),
        reinterpret_cast<char16_t*>(area.data() + 1), aligned.Needed, &needed);
    EXPECT_EQ(complete, aligned.Complete) << Printable(xml);
    ASSERT_EQ(needed, aligned.Needed) << Printable(xml);
    // A stream fills all of Needed; a report fills Needed - 1 units plus its U+0000.
    std::u16string output(aligned.Complete ? needed : needed - 1, u'\0');
    std::memcpy(output.data(), area.data() + 1, output.size() * 2);
    EXPECT_EQ(output, aligned.Output) << Printable(xml);
    // The first byte after the measured units must still hold the 0x7E fill.
    EXPECT_EQ(area[1 + needed * 2], 0x7E) << Printable(xml);
  }
}

TEST(HostileInput, HugeFieldsConvertWhole) {
  // A value or text of 10 000 000 units needs an eight-digit prefix, such as T10000000.
  constexpr std::size_t Units = 10'000'000;
  std::u16string big(Units, u'v');
  std::u16string name(1'000'000, u'n');
  std::u16string longer(1'000'001, u'n');  // past where the sums are bounded
  const struct {
    const char* What;
    std::u16string Xml;
    std::u16string Stream;
  } cases[] = {
      {"attribute value", u"<a v=\"" + big + u"\"/>",
       u"N000001aA000001v10000000" + big + u"D"},
      {"text", u"<a>" + big + u"</a>", u"N000001aT10000000" + big + u"D"},
      {"name", u"<" + name + u"/>", u"N1000000" + name + u"D"},
      {"name with an attribute", u"<" + longer + u" b=\"c\"/>",
       u"N1000001" + longer + u"A000001b000001cD"},
      {"attribute name", u"<a " + name + u"=\"c\"/>",
       u"N000001aA1000000" + name + u"000001cD"},
  };
  for (const auto& c : cases) {
    Conversion result = Convert(c.Xml);
    EXPECT_TRUE(result.Complete) << c.What;
    EXPECT_TRUE(result.Output == c.Stream) << c.What;
    EXPECT_TRUE(result.GuardIntact) << c.What;
  }
}

// Attributes x0 to x49999 with empty values. Each name is 2 to 6 units, so a single digit after
// "A00000" gives its length, and "000000" is the empty value.
TEST(HostileInput, ManyAttributesOnOneElement) {
  constexpr int Count = 50'000;
  std::u16string xml = u"<a";
  std::u16string expected = u"N000001a";
  for (int i = 0; i < Count; ++i) {
    std::u16string name = u"x";
    for (char c : std::to_string(i)) name += static_cast<char16_t>(c);
    xml += u" " + name + u"=\"\"";
    expected +=
        u"A00000" + std::u16string(1, u'0' + name.size()) + name + u"000000";
  }
  Conversion result = Convert(xml + u"/>");
  EXPECT_TRUE(result.Complete);
  EXPECT_TRUE(result.Output == expected + u"D");

  Conversion duplicate = Convert(xml + u" x7=\"\"/>");
  EXPECT_FALSE(duplicate.Complete);
  // "Error:" (6), "duplicate attribute" (19) and CR make 26 units.
  EXPECT_EQ(duplicate.Output.substr(0, 26), u"Error:duplicate attribute\r");
}

TEST(HostileInput, EveryStreamReadsBack) {
  const std::u16string documents[] = {
      u"<r xmlns:p=\"u\"><p:a p:b=\"&#x10000;\">t</p:a><!--c--><b/></r>",
      u"<a>" + std::u16string(1'000'000, u'1') + u"</a>",
      u"<a>" + Repeat(u"<b>x</b>", 10'000) + u"</a>",
  };
  for (const std::u16string& xml : documents) {
    Conversion result = Convert(xml);
    ASSERT_TRUE(result.Complete);
    std::optional<CodeFault> fault = CheckCodeStream(result.Output);
    // gtest evaluates the streamed message only when the expectation fails, so fault is
    // dereferenced only when it holds a value.
    EXPECT_FALSE(fault) << fault->Message << " at " << fault->Offset;
  }
}

}  // namespace
}  // namespace getcode::test
