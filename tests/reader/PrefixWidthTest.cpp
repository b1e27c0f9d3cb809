// Length prefixes wider than six digits: the reader takes the one choice of
// widths that makes a valid stream, reports a stream with more than one as
// ambiguous, and of streams with none the fault furthest in.
#include <getcode.h>
#include <gtest/gtest.h>

#include <cctype>
#include <getcode_reader.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::u16string Units(std::string_view ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

std::u16string Repeat(char16_t unit, std::size_t count) {
  return std::u16string(count, unit);
}

// A field as the library writes it: six digits at least.
std::u16string Field(std::u16string_view units) {
  std::string digits = std::to_string(units.size());
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
  return Units(digits) + std::u16string(units);
}

// A text of exactly 1,000,000 units whose first 99,999 units end a six-digit
// reading of its own prefix ("100000", then "0" and 99,999 units). What
// follows them in it, `inner`, is then read as records, and the last of those
// is a field that runs to the text's end plus `beyond` units past it.
std::u16string MillionHolding(std::u16string_view inner, char16_t filler,
                              std::size_t beyond = 0) {
  std::u16string text = Repeat(u'x', 99'999) + std::u16string(inner);
  std::size_t rest = 1'000'000 - text.size() - 6;
  std::u16string digits = Units(std::to_string(rest + beyond));
  digits.insert(0, 6 - digits.size(), u'0');
  return text + digits + Repeat(filler, rest);
}

// The document of the issue: a text of a million units that holds what six
// digits read as the end of <a> and a whole <b>.
std::u16string IssueText() { return MillionHolding(u"DN000001bT", u'y'); }

struct Outcome {
  std::string Tags;                    // of the records read, in order
  std::vector<std::size_t> Sizes;      // of each text and attribute value
  std::optional<std::size_t> FaultAt;  // none when the stream is valid
  bool Ambiguous = false;
  std::string Message;  // words of the fault's message
};

Outcome Read(std::u16string_view stream) {
  Outcome outcome;
  getcode::CodeReader reader(stream);
  while (auto record = reader.Next()) {
    outcome.Tags += "NATD"[static_cast<int>(record->Kind)];
    if (record->Kind == getcode::RecordKind::Attribute ||
        record->Kind == getcode::RecordKind::Text)
      outcome.Sizes.push_back(record->Value.size());
  }
  if (const auto& fault = reader.Fault()) {
    outcome.FaultAt = fault->Offset;
    outcome.Ambiguous = fault->Ambiguous;
    outcome.Message = fault->Message;
  } else {
    EXPECT_TRUE(reader.Finished());
  }
  return outcome;
}

struct WidthCase {
  const char* Title;
  std::u16string Stream;
  Outcome Expected;
};

void PrintTo(const WidthCase& c, std::ostream* out) { *out << c.Title; }

class PrefixWidth : public testing::TestWithParam<WidthCase> {};

TEST_P(PrefixWidth, ReadsTheOneValidReadingOrSaysWhyNot) {
  const WidthCase& c = GetParam();
  Outcome got = Read(c.Stream);
  EXPECT_EQ(got.Tags, c.Expected.Tags);
  EXPECT_EQ(got.Sizes, c.Expected.Sizes);
  EXPECT_EQ(got.FaultAt, c.Expected.FaultAt) << got.Message;
  EXPECT_EQ(got.Ambiguous, c.Expected.Ambiguous);
  EXPECT_NE(got.Message.find(c.Expected.Message), std::string::npos)
      << got.Message;
}

const std::string Ambiguous = "ambiguous length prefix";

INSTANTIATE_TEST_SUITE_P(
    Table, PrefixWidth,
    testing::Values(
        WidthCase{"issue example: a text or a text and an element",
                  u"N000001rN000001aT1000000" + IssueText() + u"DD",
                  {"NN", {}, 17, true, Ambiguous}},
        WidthCase{"ambiguous attribute value",
                  u"N000001aA000001v1000000" +
                      MillionHolding(u"A000001w", u'z') + u"D",
                  {"N", {}, 16, true, Ambiguous}},
        // The wide name's value prefix "000000" ends the six-digit reading's
        // last value.
        WidthCase{"ambiguous attribute name",
                  u"N000001aA1000000" +
                      MillionHolding(u"000000A000001w", u'z', 6) + u"000000D",
                  {"N", {}, 9, true, Ambiguous}},
        WidthCase{
            "ambiguous element name",
            u"N000001rN1000000" + MillionHolding(u"DN000001bT", u'z') + u"DD",
            {"N", {}, 9, true, Ambiguous}},
        WidthCase{"one valid reading, then an ambiguous prefix",
                  u"N000001rN000001aT" + Field(u"7" + Repeat(u'x', 999'999)) +
                      u"DN000001aT1000000" + IssueText() + u"DD",
                  {"NNTDN", {1'000'000}, 1'000'034, true, Ambiguous}},
        WidthCase{"a million-unit text that starts with a digit",
                  u"N000001aT" + Field(u"7" + Repeat(u'x', 999'999)) + u"D",
                  {"NTD", {1'000'000}, std::nullopt, false, ""}},
        WidthCase{"six digits where seven land inside a later text",
                  u"N000001aN000001bT" + Field(u"0" + Repeat(u'x', 99'999)) +
                      u"DN000001fT" + Field(Repeat(u'y', 1'000'000)) + u"DD",
                  {"NNTDNTDD", {100'000, 1'000'000}, std::nullopt, false, ""}},
        WidthCase{"eight digits, with six and seven possible",
                  u"N000001aT" + Field(u"5" + Repeat(u'x', 9'999'999)) + u"D",
                  {"NTD", {10'000'000}, std::nullopt, false, ""}},
        WidthCase{"a wide value after a wide name",
                  u"N000001aA" + Field(u"n" + Repeat(u'm', 999'999)) +
                      Field(u"123" + Repeat(u'v', 1'199'997)) + u"D",
                  {"NAD", {1'200'000}, std::nullopt, false, ""}},
        WidthCase{
            "no valid reading: the wider one's fault is furthest",
            u"N000001aT" + Field(u"7" + Repeat(u'x', 999'999)) + u"X",
            {"NT", {1'000'000}, 1'000'016, false, "unknown record tag 'X'"}},
        WidthCase{"no valid reading: six digits, then seven, go furthest",
                  u"N000001aN000001bT" + Field(u"0" + Repeat(u'x', 99'999)) +
                      u"DN000001fT" + Field(Repeat(u'y', 1'000'000)) + u"X",
                  {"NNTDNT",
                   {100'000, 1'000'000},
                   1'100'040,
                   false,
                   "unknown record tag 'X'"}},
        // Both readings reach the 'X' with two elements open and a text
        // read: one path, reported as the six-digit reading.
        WidthCase{"no valid reading: readings that meet fail as the narrower",
                  u"N000001rN000001aT1000000" + IssueText() + u"XD",
                  {"NNTDNT",
                   {100'000, 899'985},
                   1'000'024,
                   false,
                   "unknown record tag 'X'"}},
        // At one offset, the wider reading faults a unit further on than
        // the narrower one, which is the last left: the wider one's fault.
        WidthCase{"no valid reading: the furthest fault, though it came first",
                  u"N000001rN000001aT1000000" + Repeat(u'x', 99'999) +
                      u"DN000001bT899984" + Repeat(u'y', 899'984) + u"DNxyz",
                  {"NNTDNTD",
                   {100'000, 899'984},
                   1'000'025,
                   false,
                   "length prefix is not six digits"}},
        // Both fail at one offset, the wider reading first: the narrower one
        // is reported.
        WidthCase{"no valid reading: of two faults at one offset, the narrower",
                  u"N000001aA000001v1000000" +
                      MillionHolding(u"A000001w", u'z', 1) + u"Nq",
                  {"NAA",
                   {100'000, 899'988},
                   1'000'024,
                   false,
                   "unknown record tag 'q'"}},
        // The six-digit reading forks again inside the wide text, and one of
        // its readings meets the seven-digit one where that was first in
        // line: the two fail as one, reported as the narrower.
        WidthCase{"no valid reading: readings that meet as the narrower, "
                  "whichever was first",
                  u"N000001rN000001aT1000000" + Repeat(u'x', 99'999) +
                      u"DN000001bT8999855" + Repeat(u'y', 899'984) +
                      u"DN000001cT" + Field(Repeat(u'x', 9'500'000)) + u"X",
                  {"NNTDNTDNT",
                   {100'000, 899'985, 9'500'000},
                   10'500'041,
                   false,
                   "unknown record tag 'X'"}},
        WidthCase{"a seven-digit reading that does not fit is none",
                  u"N000001aT1000000" + Repeat(u'x', 500'000) + u"D",
                  {"NT", {100'000}, 100'015, false, "unknown record tag 'x'"}},
        WidthCase{"a field that fits no reading",
                  u"N000001aT9000000" + Repeat(u'x', 50'000) + u"D",
                  {"N", {}, 9, false, "field runs past the end"}}),
    [](const auto& info) {
      std::string name = info.param.Title;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

std::u16string Convert(const std::u16string& xml) {
  std::size_t needed = 0;
  GetCodeEx(xml.c_str(), nullptr, 0, &needed);
  std::u16string code(needed, u'\0');
  EXPECT_TRUE(GetCodeEx(xml.c_str(), code.data(), code.size(), &needed));
  return code;
}

// The issue: two documents the library turns into one stream. Reading it
// back cannot tell them apart, so the reader must say so.
TEST(PrefixWidth, TwoDocumentsWithOneStreamAreReportedAmbiguous) {
  std::u16string text = IssueText();
  std::u16string one = u"<r><a>" + text + u"</a></r>";
  std::u16string other = u"<r><a>0" + text.substr(0, 99'999) + u"</a><b>" +
                         text.substr(99'999 + 16) + u"</b></r>";
  std::u16string stream = Convert(one);
  ASSERT_TRUE(Convert(other) == stream);
  auto fault = getcode::CheckCodeStream(stream);
  ASSERT_TRUE(fault);
  EXPECT_TRUE(fault->Ambiguous);
  EXPECT_EQ(fault->Offset, 17u);
}

TEST(PrefixWidth, AmbiguityStopsTheReaderForGood) {
  std::u16string stream = u"N000001rN000001aT1000000" + IssueText() + u"DD";
  getcode::CodeReader reader(stream);
  ASSERT_TRUE(reader.Next());
  ASSERT_TRUE(reader.Next());
  EXPECT_FALSE(reader.Next());
  EXPECT_FALSE(reader.Next());
  ASSERT_TRUE(reader.Fault());
  EXPECT_TRUE(reader.Fault()->Ambiguous);
  EXPECT_FALSE(reader.Finished());
}

// Every other fault is not ambiguous.
TEST(PrefixWidth, OrdinaryFaultsAreNotMarkedAmbiguous) {
  for (std::u16string_view stream : {u"", u"N000001aX", u"N000001aDD"}) {
    auto fault = getcode::CheckCodeStream(stream);
    ASSERT_TRUE(fault);
    EXPECT_FALSE(fault->Ambiguous) << fault->Message;
  }
}

// Many long fields that start with digits, each with a seven-digit reading
// that fits and fails a million units on. A look-ahead that walked the rest
// of the stream anew at each of them would never finish; side by side, the
// readings take one pass.
TEST(PrefixWidth, ManySecondReadingsAreFollowedInOnePass) {
  std::u16string stream = u"N000001r";
  for (int i = 0; i < 200; ++i)
    stream += u"N000001aT" + Field(u"1" + Repeat(u'x', 99'999)) + u"D";
  stream += u"D";
  Outcome got = Read(stream);
  EXPECT_FALSE(got.FaultAt) << got.Message;
  EXPECT_EQ(got.Tags.size(), 2u + 3u * 200u);
}

}  // namespace
