// What an internal subset costs the fast converter beyond reading the text
// once: the units its tables and expansions touch (hashed, compared,
// expanded, copied) must stay in proportion to the document and its stream,
// whatever the subset declares and however its names are alike.
#include <boundary/Convert.h>
#include <fast/FastConverter.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../Printable.h"

namespace getcode::test {
namespace {

// The work allowed per unit of document and stream.
constexpr std::uint64_t UnitsTouchedPerUnit = 4;

std::u16string Repeat(std::u16string_view text, std::size_t times) {
  std::u16string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

std::u16string Number(std::size_t n) {
  std::u16string digits;
  do digits.insert(digits.begin(), static_cast<char16_t>(u'0' + n % 10));
  while (n /= 10);
  return digits;
}

// A ten-way fan-out six levels deep: a million units if ever expanded.
std::u16string FanOut() {
  std::u16string subset = u"<!ENTITY l0 \"xxxxxxxxxx\">";
  for (int level = 1; level <= 6; ++level)
    subset += u"<!ENTITY l" + Number(level) + u" \"" +
              Repeat(u"&l" + Number(level - 1) + u";", 10) + u"\">";
  return subset;
}

// Entities that each refer to the next twice, 31 deep.
std::u16string Doubling() {
  std::u16string subset;
  for (int i = 0; i < 31; ++i)
    subset += u"<!ENTITY c" + Number(i) + u" \"&c" + Number(i + 1) + u";&c" +
              Number(i + 1) + u";\">";
  return subset + u"<!ENTITY c31 \"z\">";
}

// Names that share a long prefix, which an ordered table compares at every
// step.
std::vector<std::u16string> Alike(char16_t letter, std::size_t count) {
  std::vector<std::u16string> names;
  for (std::size_t i = 0; i < count; ++i)
    names.push_back(std::u16string(200, letter) + Number(100000 + i));
  return names;
}

std::u16string AlikeEntities(const std::vector<std::u16string>& names) {
  std::u16string subset;
  for (const auto& name : names) subset += u"<!ENTITY " + name + u" \"v\">";
  return subset;
}

struct Cost {
  std::uint64_t Work = 0;
  std::size_t Document = 0, Stream = 0;
  bool Converted = false;
};

Cost Measure(const std::u16string& xml) {
  Cost cost;
  cost.Document = xml.size();
  Convert(xml.c_str(), nullptr, 0, &cost.Stream, Route::EngineOnly);
  std::vector<char16_t> area(cost.Stream + 1);
  CodeWriter writer(area.data(), area.size());
  const FastOutcome outcome = ConvertFast(xml.c_str(), writer);
  cost.Work = outcome.DeclarationWork;
  cost.Converted = outcome.Converted();
  return cost;
}

TEST(DeclarationCost, StaysInProportionToTheDocumentAndItsStream) {
  const auto entities = Alike(u'p', 2000);
  const auto types = Alike(u'e', 2000);
  std::u16string inText, inValues, typed, attlists;
  for (std::size_t i = 0; i < 5000; ++i) {
    const std::size_t pick = i * 7919 % entities.size();
    inText += u"<b>&" + entities[pick] + u";</b>";
    inValues += u"<b c=\"&" + entities[pick] + u";\"/>";
    typed += u"<" + types[pick] + u"/>";
  }
  for (const auto& name : types)
    attlists += u"<!ATTLIST " + name + u" c CDATA \"v\" d NMTOKEN #IMPLIED>";
  std::u16string unused100;
  for (int i = 0; i < 100; ++i)
    unused100 += u"<!ENTITY u" + Number(i) + u" \"&l6;\">";
  const struct {
    const char* What;
    std::u16string Xml;
  } cases[] = {
      {"a fan-out never used", u"<!DOCTYPE a [" + FanOut() + u"]><a/>"},
      {"a fan-out and 100 users of it, never used",
       u"<!DOCTYPE a [" + FanOut() + unused100 + u"]><a/>"},
      {"doubling entities never used",
       u"<!DOCTYPE a [" + Doubling() + u"]><a/>"},
      {"a fan-out used once at its third level",
       u"<!DOCTYPE a [" + FanOut() + u"]><a>&l3;</a>"},
      {"a fan-out used often in values",
       u"<!DOCTYPE a [" + FanOut() + u"]><a>" + Repeat(u"<b c='&l2;'/>", 50) +
           u"</a>"},
      {"entities alike in text",
       u"<!DOCTYPE a [" + AlikeEntities(entities) + u"]><a>" + inText +
           u"</a>"},
      {"entities alike in values",
       u"<!DOCTYPE a [" + AlikeEntities(entities) + u"]><a>" + inValues +
           u"</a>"},
      {"element types alike",
       u"<!DOCTYPE a [" + attlists + u"]><a>" + typed + u"</a>"},
  };
  for (const auto& c : cases) {
    const Cost cost = Measure(c.Xml);
    EXPECT_TRUE(cost.Converted) << c.What;
    EXPECT_LE(cost.Work, UnitsTouchedPerUnit * (cost.Document + cost.Stream))
        << c.What << ": " << cost.Work << " units touched for a document of "
        << cost.Document << " and a stream of " << cost.Stream;
  }
}

}  // namespace
}  // namespace getcode::test
