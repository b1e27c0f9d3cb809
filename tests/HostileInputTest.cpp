#include <gtest/gtest.h>

#include <getcode_reader.hpp>
#include <string>
#include <vector>

#include "Conversion.h"

namespace getcode::test {
namespace {

std::u16string Repeat(std::u16string_view text, std::size_t times) {
  std::u16string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// Amplification through entities ends in a report, never in a long expansion.
TEST(HostileInput, EntityAmplificationIsRefused) {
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

TEST(HostileInput, HugeFieldsConvertWhole) {
  constexpr std::size_t Units = 10'000'000;
  std::u16string big(Units, u'v');
  std::u16string name(1'000'000, u'n');
  const struct {
    const char* What;
    std::u16string Xml;
    std::u16string Stream;
  } cases[] = {
      {"attribute value", u"<a v=\"" + big + u"\"/>",
       u"N000001aA000001v10000000" + big + u"D"},
      {"text", u"<a>" + big + u"</a>", u"N000001aT10000000" + big + u"D"},
      {"name", u"<" + name + u"/>", u"N1000000" + name + u"D"},
  };
  for (const auto& c : cases) {
    Conversion result = Convert(c.Xml);
    EXPECT_TRUE(result.Complete) << c.What;
    EXPECT_TRUE(result.Output == c.Stream) << c.What;
    EXPECT_TRUE(result.GuardIntact) << c.What;
  }
}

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
    EXPECT_FALSE(fault) << fault->Message << " at " << fault->Offset;
  }
}

}  // namespace
}  // namespace getcode::test
