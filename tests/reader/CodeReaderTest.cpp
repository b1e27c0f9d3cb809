/*
 * Checks getcode::CodeReader against hand-written code streams and against streams the library
 * writes. Each record is a tag letter, N, A, T or D, and every tag but D is followed by fields
 * with a decimal length prefix of six or more digits. ReadAll turns the records into Expected
 * tuples through TagOf and requires the reader to end finished and without fault. The fault cases
 * go through CheckCodeStream and check the offset and a fragment of the message. The wide-prefix
 * tests build million-unit fields whose length could be read with six or seven digits, and check
 * which reading the reader takes.
 */
#include <getcode.h>
#include <gtest/gtest.h>

#include <cctype>
#include <getcode_reader.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using getcode::CodeReader;
using getcode::RecordKind;

// A record as the test spells it: tag, depth, name, value.
struct Expected {
  char Tag;
  std::size_t Depth;
  std::u16string Name;
  std::u16string Value;
  // Defaulted equality lets EXPECT_EQ compare whole vectors of records.
  bool operator==(const Expected&) const = default;
};

// Shows a failing record readably; long fields by their size.
void PrintTo(const Expected& record, std::ostream* out) {
  // Fields over 40 units print as their size, so million-unit records do not flood the log; units
  // at or above 0x80 print as '?'.
  auto show = [&](const std::u16string& units) {
    if (units.size() > 40) return std::to_string(units.size()) + " units";
    std::string ascii;
    for (char16_t unit : units) ascii += unit < 0x80 ? char(unit) : '?';
    return "\"" + ascii + "\"";
  };
  *out << record.Tag << record.Depth << ' ' << show(record.Name) << ' '
       << show(record.Value);
}

// Maps each kind to its letter in the stream; '?' is returned only for a value outside the four
// cases.
char TagOf(RecordKind kind) {
  switch (kind) {
    case RecordKind::ElementStart:
      return 'N';
    case RecordKind::Attribute:
      return 'A';
    case RecordKind::Text:
      return 'T';
    case RecordKind::ElementEnd:
      return 'D';
  }
  return '?';
}

std::vector<Expected> ReadAll(std::u16string_view stream) {
  std::vector<Expected> records;
  CodeReader reader(stream);
  // Next yields records until the end of the stream or the first fault.
  while (auto record = reader.Next())
    records.push_back({TagOf(record->Kind), record->Depth,
                       std::u16string(record->Name),
                       std::u16string(record->Value)});
  // The message is streamed only when the expectation fails, so Fault() is dereferenced only when
  // it holds a fault.
  EXPECT_FALSE(reader.Fault()) << reader.Fault()->Message;
  EXPECT_TRUE(reader.Finished());
  return records;
}

std::u16string Field(std::u16string_view units) {
  std::string digits = std::to_string(units.size());
  // Pads the length to six digits but never cuts it: 5 units give "000005", and 1,000,000 units
  // give "1000000".
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
  return std::u16string(digits.begin(), digits.end()) + std::u16string(units);
}

std::u16string Convert(const std::u16string& xml) {
  std::size_t needed = 0;
  // The first call, with no area, only reports the size; the second writes into exactly that many
  // units.
  GetCodeEx(xml.c_str(), nullptr, 0, &needed);
  std::u16string code(needed, u'\0');
  EXPECT_TRUE(GetCodeEx(xml.c_str(), code.data(), code.size(), &needed));
  return code;
}

TEST(CodeReader, ReadsEveryKindOfRecordWithDepthAndEndNames) {
  // A D record has no fields in the stream; the reader supplies the name and depth of the element
  // it closes.
  std::vector<Expected> expected = {{'N', 1, u"a", u""}, {'A', 1, u"x", u"1"},
                                    {'N', 2, u"b", u""}, {'T', 2, u"", u"hi"},
                                    {'D', 2, u"b", u""}, {'N', 2, u"c", u""},
                                    {'D', 2, u"c", u""}, {'D', 1, u"a", u""}};
  EXPECT_EQ(ReadAll(u"N000001aA000001x0000011N000001bT000002hiDN000001cDD"),
            expected);
}

TEST(CodeReader, RecordsAreViewsIntoTheStream) {
  std::u16string stream = u"N000003abcT000002hiD";
  CodeReader reader(stream);
  auto start = reader.Next();
  ASSERT_TRUE(start);
  // The name starts after "N" and six digits, at 7. The text record begins at 10, after the ten
  // units of "N000003abc", and its value begins at 10 + 7 = 17.
  EXPECT_EQ(start->Name.data(), stream.data() + 7);
  EXPECT_EQ(start->Offset, 0u);
  auto text = reader.Next();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->Value.data(), stream.data() + 17);
  EXPECT_EQ(text->Offset, 10u);
}

TEST(CodeReader, EmptyFieldsAndSevenDigitZeroPaddingAreNotWide) {
  // A prefix starting with "0" is never wider than six digits, even when the
  // field itself starts with digits.
  EXPECT_EQ(ReadAll(u"N000001aA000001x000000T00000212D"),
            (std::vector<Expected>{{'N', 1, u"a", u""},
                                   {'A', 1, u"x", u""},
                                   {'T', 1, u"", u"12"},
                                   {'D', 1, u"a", u""}}));
}

// A stream that must fail, the offset of its first fault, and a fragment its message must contain.
struct FaultCase {
  const char* Title;
  std::u16string Stream;
  std::size_t Offset;
  std::string Message;
};

// Prints only the title, so a failure names the case rather than the stream.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.Title; }

class CodeReaderFault : public testing::TestWithParam<FaultCase> {};

TEST_P(CodeReaderFault, ReportsTheFirstFaultAtItsOffset) {
  const FaultCase& c = GetParam();
  auto fault = getcode::CheckCodeStream(c.Stream);
  ASSERT_TRUE(fault) << c.Title;
  EXPECT_EQ(fault->Offset, c.Offset) << c.Title << ": " << fault->Message;
  EXPECT_NE(fault->Message.find(c.Message), std::string::npos)
      << c.Title << ": " << fault->Message;
}

// Offsets trace through each stream: in "N000001aX" the X sits at 8, after the tag, the prefix and
// one name unit. Field faults are placed at their prefix, so "value past the end" reports 16,
// where the value's prefix follows "A000001x" at 8.
INSTANTIATE_TEST_SUITE_P(
    Structure, CodeReaderFault,
    testing::Values(
        FaultCase{"empty", u"", 0, "empty stream"},
        FaultCase{"unknown tag", u"N000001aX", 8, "unknown record tag 'X'"},
        FaultCase{"unknown first tag", u"n000001aD", 0, "unknown record tag"},
        FaultCase{"prefix with a letter", u"N00001xaD", 1, "not six digits"},
        FaultCase{"prefix with a space", u"N000001aA 00001x000000D", 9,
                  "not six digits"},
        FaultCase{"prefix cut by the end", u"N0000", 1,
                  "prefix runs past the end"},
        FaultCase{"name past the end", u"N000005abD", 1,
                  "field runs past the end"},
        FaultCase{"value past the end", u"N000001aA000001x000009yD", 16,
                  "field runs past the end"},
        FaultCase{"end first", u"D", 0, "without an element start"},
        FaultCase{"attribute first", u"A000001x000001y", 0,
                  "outside any element"},
        FaultCase{"text first", u"T000001x", 0, "outside any element"},
        FaultCase{"text after a child", u"N000001aN000001bDT000001xD", 17,
                  "beside child elements"},
        FaultCase{"child after text", u"N000001aT000001xN000001bDD", 16,
                  "beside a text record"},
        FaultCase{"two texts", u"N000001aT000001xT000001yD", 16, "second text"},
        FaultCase{"attribute after a child",
                  u"N000001aN000001bDA000001x000000D", 17,
                  "after the element's content"},
        FaultCase{"attribute after text", u"N000001aT000001xA000001x000000D",
                  16, "after the element's content"},
        FaultCase{"unclosed child", u"N000001aN000001bD", 17, "not closed"},
        FaultCase{"unclosed root", u"N000001a", 8, "not closed"},
        FaultCase{"data after the closing end", u"N000001aDD", 9,
                  "after the end of the stream"}),
    [](const auto& info) {
      // gtest parameter names allow only letters, digits and underscores, so spaces in the titles
      // become '_'.
      std::string name = info.param.Title;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST(CodeReader, StopsAtTheFirstFaultAndYieldsNothingMore) {
  // The fault is the X at 8: the record before it is still yielded, and nothing after it is.
  CodeReader reader(u"N000001aXN000001bD");
  ASSERT_TRUE(reader.Next());
  EXPECT_FALSE(reader.Next());
  EXPECT_FALSE(reader.Next());
  ASSERT_TRUE(reader.Fault());
  EXPECT_EQ(reader.Fault()->Offset, 8u);
  // A reader stopped by a fault is not finished, even though it yields no more records.
  EXPECT_FALSE(reader.Finished());
}

// A text of one million units starting with a digit: "1000000" followed by
// "7..." could be read as six digits (100000) with the text "07...".
TEST(CodeReaderWidePrefix, ReadsAMillionUnitTextThatStartsWithADigit) {
  std::u16string text = u"7" + std::u16string(999'999, u'x');
  std::u16string stream = u"N000001aT" + Field(text) + u"D";
  ASSERT_EQ(stream.substr(9, 8), u"10000007");
  auto records = ReadAll(stream);
  // Three records: the start, the million-unit text and the end.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1].Value, text);
}

TEST(CodeReaderWidePrefix, ReadsWideAttributeNamesAndValuesAsTheLibraryWrites) {
  // Both fields of one attribute wide, the value starting with digits, as the
  // library writes them.
  std::u16string value = u"123" + std::u16string(1'200'000, u'v');
  // The name is 1,000,001 units long and the value 1,200,003 units starting with "123", so both
  // fields need seven-digit prefixes followed by digits or letters.
  std::u16string name = u"n" + std::u16string(1'000'000, u'm');
  // The child's text of two million '5' units also starts with digits right after its seven-digit
  // prefix.
  std::u16string xml = u"<r " + name + u"='" + value + u"'><c>" +
                       std::u16string(2'000'000, u'5') + u"</c></r>";
  std::u16string stream = Convert(xml);
  std::vector<Expected> expected = {
      {'N', 1, u"r", u""}, {'A', 1, name, value},
      {'N', 2, u"c", u""}, {'T', 2, u"", std::u16string(2'000'000, u'5')},
      {'D', 2, u"c", u""}, {'D', 1, u"r", u""}};
  EXPECT_TRUE(ReadAll(stream) == expected);
}

TEST(CodeReaderWidePrefix, TakesSixDigitsWhenOnlyThatReadingIsValid) {
  // A six-digit text of 100,000 units starting with "0", followed by enough
  // stream that a seven-digit reading "1000000" would fit too.
  std::u16string text = u"0" + std::u16string(99'999, u'x');
  // A million-unit sibling text makes the stream long enough that a field read as "1000000" would
  // not run past the end. Only the records that such a reading would land in rule it out.
  std::u16string filler =
      u"N000001fT" + Field(std::u16string(1'000'000, u'y')) + u"D";
  std::u16string stream =
      u"N000001aN000001bT" + Field(text) + u"D" + filler + u"D";
  auto records = ReadAll(stream);
  // Eight records: a, b, the text, b's end, f, its text, f's end and a's end.
  ASSERT_EQ(records.size(), 8u);
  EXPECT_EQ(records[2].Value, text);
}

TEST(CodeReader, AcceptsWhatTheLibraryWritesForAMixedDocument) {
  // A declaration, comments, prefixed names, entity references, a CR LF attribute value and
  // preserved space all go through the library. Only the outer records are checked here, and
  // ReadAll requires no fault.
  std::u16string xml =
      u"<?xml version='1.0'?>\n<!-- c --><r xmlns:p='u' p:k='&amp;'>\n"
      u" <p:e a='' b='\r\n'>text &lt;here&gt;</p:e>\n <e/><e> </e>"
      u"<m>one<!-- x -->two</m><s xml:space='preserve'> </s></r>";
  std::u16string stream = Convert(xml);
  auto records = ReadAll(stream);
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.front(), (Expected{'N', 1, u"r", u""}));
  EXPECT_EQ(records.back(), (Expected{'D', 1, u"r", u""}));
}

}  // namespace
