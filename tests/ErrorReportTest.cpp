/*
 * Checks the report a failed conversion writes: "Error:" and the reason, CR LF, "Line: " and the
 * number, CR LF, then an excerpt of that source line. ExpectReports runs each case through Convert
 * and also requires the closing U+0000 and the guard units after the area. Other tests check the
 * 40-unit cut of the excerpt and how the unbounded GetCode overwrites a partial stream. The last
 * tests check the line, column and offset that GetCodeLocated gives beside the report.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Conversion.h"

namespace getcode::test {
namespace {

using namespace std::string_view_literals;

struct ReportCase {
  const char* What;
  std::u16string_view Xml;
  std::u16string_view Report;  // without its terminating U+0000
};

// Both checks sit in one expectation, so a run that completes can never pass on matching text. The
// "(true)" marker shows that case in the message.
void ExpectReports(std::initializer_list<ReportCase> cases) {
  for (const ReportCase& c : cases) {
    Conversion result = Convert(c.Xml);
    EXPECT_TRUE(!result.Complete && result.Output == c.Report)
        << c.What << "\n  document: " << Printable(c.Xml)
        << "\n  expected: " << Printable(c.Report)
        << "\n  actual:   " << (result.Complete ? "(true) " : "")
        << Printable(result.Output);
    // Checked apart from the text, because Output holds the report without its terminator.
    EXPECT_TRUE(result.ReportTerminated) << c.What;
    EXPECT_TRUE(result.GuardIntact) << c.What;
  }
}

TEST(ErrorReport, ParseFailuresGiveReasonLineAndSource) {
  ExpectReports({
      {"empty text", u"", u"Error:no element found\r\nLine: 1\r\n"},
      {"truncated", u"<a>\n  <b>text</b>\n",
       u"Error:no element found\r\nLine: 3\r\n"},
      {"mismatched tag", u"<a>\n<b>\n</a>",
       u"Error:mismatched tag\r\nLine: 3\r\n</a>"},
      {"CR LF line ends", u"<a>\r\n\r\n  </b>",
       u"Error:mismatched tag\r\nLine: 3\r\n  </b>"},
      {"byte-order mark is not part of line 1", u"\uFEFF<a></b>",
       u"Error:mismatched tag\r\nLine: 1\r\n<a></b>"},
      {"judged on the text before U+0000", u"<a>\0</a>"sv,
       u"Error:no element found\r\nLine: 1\r\n<a>"},
      {"junk after the document element", u"<a/><b/>",
       u"Error:junk after document element\r\nLine: 1\r\n<a/><b/>"},
      {"undefined entity", u"<a>&x;</a>",
       u"Error:undefined entity\r\nLine: 1\r\n<a>&x;</a>"},
      {"malformed declaration", u"<?xml version=\"1.0\" encoding=\"?><a/>",
       u"Error:XML declaration not well-formed\r\nLine: 1\r\n"
       u"<?xml version=\"1.0\" encoding=\"?><a/>"},
  });
}

TEST(ErrorReport, UnboundPrefixAtTheLineOfItsStartTag) {
  ExpectReports({
      {"element", u"<r>\n  <p:a/>\n</r>",
       u"Error:unbound prefix\r\nLine: 2\r\n  <p:a/>"},
      {"attribute", u"<a\n p:x=\"1\"/>",
       u"Error:unbound prefix\r\nLine: 1\r\n<a"},
      {"out of scope", u"<r><s xmlns:p=\"u\"/><p:a/></r>",
       u"Error:unbound prefix\r\nLine: 1\r\n<r><s xmlns:p=\"u\"/><p:a/></r>"},
      {"an empty declaration binds nothing", u"<p:a xmlns:p=\"\"/>",
       u"Error:unbound prefix\r\nLine: 1\r\n<p:a xmlns:p=\"\"/>"},
      {"an empty declaration unbinds within its element",
       u"<r xmlns:p=\"u\"><s xmlns:p=\"\"><p:a/></s></r>",
       u"Error:unbound prefix\r\nLine: 1\r\n"
       u"<r xmlns:p=\"u\"><s xmlns:p=\"\"><p:a/></s><"},
  });
}

// The excerpt is the caller's own line, lone surrogate included.
TEST(ErrorReport, UnpairedSurrogatesAreRejectedEverywhere) {
  // A lone surrogate in any position is an invalid token. A high surrogate as the very last unit
  // is reported as a partial character instead.
  ExpectReports({
      {"start of text", u"\xDC00<a/>",
       u"Error:not well-formed (invalid token)\r\nLine: 1\r\n\xDC00<a/>"},
      {"high surrogate in text", u"<a>x\xD800y</a>",
       u"Error:not well-formed (invalid token)\r\nLine: 1\r\n<a>x\xD800y</a>"},
      {"low surrogate in text", u"<a>x\xDC00</a>",
       u"Error:not well-formed (invalid token)\r\nLine: 1\r\n<a>x\xDC00</a>"},
      {"reversed pair", u"<a>\xDC00\xD800</a>",
       u"Error:not well-formed (invalid token)\r\nLine: 1\r\n"
       u"<a>\xDC00\xD800</a>"},
      {"name", u"<a\xD800/>",
       u"Error:not well-formed (invalid token)\r\nLine: 1\r\n<a\xD800/>"},
      {"attribute value", u"<a v=\"\xDC00\"/>",
       u"Error:not well-formed (invalid token)\r\nLine: 1\r\n"
       u"<a v=\"\xDC00\"/>"},
      {"end of text", u"<a/>\xD800",
       u"Error:partial character\r\nLine: 1\r\n<a/>\xD800"},
  });
}

TEST(ErrorReport, SourceLineIsCutToFortyUnits) {
  // 38 spaces and "</b>" make 42 units, so the cut keeps 40 of them.
  std::u16string prefix(38, u' ');
  // 38 spaces, then "</b>": the first 40 units end inside the tag.
  std::u16string line = prefix + u"</b>";
  Conversion cut = Convert(u"<a>\n" + line);
  EXPECT_EQ(cut.Output,
            u"Error:mismatched tag\r\nLine: 2\r\n" + line.substr(0, 40));

  // A pair straddling unit 40 is not split: 39 units are kept.
  std::u16string astral = std::u16string(39, u' ') + u"\U00010000</b>";
  Conversion paired = Convert(u"<a>\n" + astral);
  EXPECT_EQ(paired.Output,
            u"Error:mismatched tag\r\nLine: 2\r\n" + astral.substr(0, 39));
}

// The report starts again at position 0; what the walk wrote beyond it is
// cleared to U+0000, and what lies beyond the walk's output is the caller's.
TEST(ErrorReport, ReplacesThePartialStreamFromTheStart) {
  // Builds a stream that fails at </a>: "N000001a", twenty "N000001bD" and "N000001c", 196 units
  // written before the fault.
  std::u16string xml = u"<a>";
  std::u16string partial = u"N000001a";
  for (int i = 0; i < 20; ++i) {
    xml += u"<b/>";
    partial += u"N000001bD";
  }
  xml += u"<c></a>";
  partial += u"N000001c";

  std::u16string area(1000, u'~');
  // GetCode takes no capacity, so the area is far larger than either the stream or the report.
  EXPECT_FALSE(GetCode(xml.c_str(), area.data()));
  std::size_t end = area.find(u'\0');
  ASSERT_NE(end, std::u16string::npos);
  EXPECT_EQ(area.substr(0, 20), u"Error:mismatched tag");
  // From just after the report's terminator up to the 196th unit, the partial stream's leftovers
  // must all be U+0000.
  EXPECT_EQ(area.substr(end + 1, partial.size() - end - 1),
            std::u16string(partial.size() - end - 1, u'\0'));
  EXPECT_EQ(area.substr(partial.size()),
            std::u16string(1000 - partial.size(), u'~'));
}

}  // namespace
}  // namespace getcode::test

namespace getcode::test {
namespace {

// The place of a document's first fault, beside the report: the engine's
// line, the column and offset in code units, counted as the header says.
TEST(ErrorReport, LocatedAtTheFault) {
  // The offset counts from 0 and includes any byte-order mark; the column counts from 1 within the
  // line. In "<a><b></a>" the fault is the end tag's name at offset 8, column 9. A surrogate pair
  // advances both by two. A complete stream leaves all three fields at 0.
  const struct {
    const char* What;
    std::u16string_view Xml;
    GetCodeLocation Expected;
  } cases[] = {
      {"end tag's name", u"<a><b></a>", {1, 9, 8}},
      {"third line after CR LF and LF", u"<a>\r\n  <b>\n  </c>", {3, 5, 15}},
      {"a byte-order mark counts in the offset only",
       u"\uFEFF<a></b>",
       {1, 6, 6}},
      {"a pair counts two units", u"<a>\U0001F600</b>", {1, 8, 7}},
      {"unbound prefix at its start tag", u"<r>\n  <p:a/>\n</r>", {2, 3, 6}},
      {"duplicate attribute", u"<a x='1' x='2'/>", {1, 10, 9}},
      {"a control character", u"<a>\x01</a>", {1, 4, 3}},
      {"empty text", u"", {1, 1, 0}},
      {"complete stream", u"<a x=\"1\">hi</a>", {0, 0, 0}},
  };
  for (const auto& c : cases) {
    std::u16string text(c.Xml);
    char16_t area[256];
    std::size_t needed = 0;
    // Every field starts at 7, so the zeros expected on success prove the call wrote them.
    GetCodeLocation at{7, 7, 7};
    bool complete = GetCodeLocated(text.c_str(), area, 256, &needed, &at);
    EXPECT_EQ(complete, c.Expected.Line == 0) << c.What;
    EXPECT_EQ(at.Line, c.Expected.Line) << c.What;
    EXPECT_EQ(at.Column, c.Expected.Column) << c.What;
    EXPECT_EQ(at.Offset, c.Expected.Offset) << c.What;
    // The same result and output as GetCodeEx.
    char16_t plain[256];
    std::size_t plainNeeded = 0;
    EXPECT_EQ(GetCodeEx(text.c_str(), plain, 256, &plainNeeded), complete);
    EXPECT_EQ(std::u16string_view(plain, plainNeeded),
              std::u16string_view(area, needed))
        << c.What;
  }
}

// A report that does not fit still comes with the document's fault; a stream
// that does not fit has none. A null location is allowed.
TEST(ErrorReport, LocatedWhateverTheRoom) {
  // With no area, the report cannot fit, yet the fault is still located: "<a></b>" fails at b,
  // offset 5.
  GetCodeLocation at{7, 7, 7};
  std::size_t needed = 0;
  EXPECT_FALSE(GetCodeLocated(u"<a></b>", nullptr, 0, &needed, &at));
  EXPECT_EQ(at.Line, 1u);
  EXPECT_EQ(at.Offset, 5u);
  // "<a/>" gives the 9-unit stream N000001aD; with no room the call fails, reports 9 as needed,
  // and has no fault to locate.
  EXPECT_FALSE(GetCodeLocated(u"<a/>", nullptr, 0, &needed, &at));
  EXPECT_EQ(needed, 9u);
  EXPECT_EQ(at.Line, 0u);
  EXPECT_EQ(at.Offset, 0u);
  char16_t area[16];
  // Both the needed count and the location may be null.
  EXPECT_TRUE(GetCodeLocated(u"<a/>", area, 16, nullptr, nullptr));
}

}  // namespace
}  // namespace getcode::test
