#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Conversion.h"

namespace getcode::test {
namespace {

using namespace std::string_view_literals;

constexpr char16_t Untouched = u'~';
constexpr std::u16string_view TooSmall = u"Error:output area too small\0"sv;

struct Bounded {
  bool Complete;
  std::size_t Needed;
  std::u16string Area;  // the whole area, guard units included
};

Bounded ConvertInto(std::u16string_view xml, std::size_t capacity) {
  std::u16string text(xml);
  Bounded result{false, 0, std::u16string(capacity + 16, Untouched)};
  result.Complete =
      GetCodeEx(text.c_str(), result.Area.data(), capacity, &result.Needed);
  return result;
}

std::size_t StreamLength(std::u16string_view xml) {
  return Convert(xml).Needed;
}

TEST(BoundedOutput, ExactCapacityHoldsTheWholeStream) {
  std::u16string_view xml = u"<a x=\"1\"><b>hi</b><c/></a>";
  std::u16string_view stream =
      u"N000001aA000001x0000011N000001bT000002hiDN000001cDD";
  Bounded exact = ConvertInto(xml, stream.size());
  EXPECT_TRUE(exact.Complete);
  EXPECT_EQ(exact.Needed, stream.size());
  EXPECT_EQ(exact.Area.substr(0, stream.size()), stream);
  EXPECT_EQ(exact.Area.substr(stream.size()), std::u16string(16, Untouched));
}

TEST(BoundedOutput, OneShortGivesTheShortReportAndTheFullSize) {
  std::u16string xml = u"<root>" + std::u16string(100, u'x') + u"</root>";
  std::size_t length = StreamLength(xml);
  Bounded shortBy1 = ConvertInto(xml, length - 1);
  EXPECT_FALSE(shortBy1.Complete);
  EXPECT_EQ(shortBy1.Needed, length);
  EXPECT_EQ(shortBy1.Area.substr(0, TooSmall.size()), TooSmall);
  EXPECT_EQ(shortBy1.Area.substr(length - 1), std::u16string(16, Untouched));
}

TEST(BoundedOutput, ZeroCapacityOnlyMeasures) {
  std::size_t needed = 0;
  EXPECT_FALSE(GetCodeEx(u"<a>text</a>", nullptr, 0, &needed));
  EXPECT_EQ(needed, 20u);
  EXPECT_FALSE(GetCodeEx(u"<a>", nullptr, 0, &needed));
  EXPECT_EQ(needed, StreamLength(u"<a>"));
  EXPECT_EQ(needed, u"Error:no element found\r\nLine: 1\r\n<a>"sv.size() + 1);
  EXPECT_FALSE(GetCodeEx(u"<a/>", nullptr, 0, nullptr));
}

TEST(BoundedOutput, NullBufferForGetCodeWritesNothing) {
  EXPECT_FALSE(GetCode(u"<a/>", nullptr));
}

// Every capacity from zero up: nothing is ever written at or past it, the
// result is true exactly when the stream fits, and a report is whole or absent
// (too small an area keeps only the start of the stream, never of a report).
TEST(BoundedOutput, NoCapacityIsOverrun) {
  const std::u16string_view documents[] = {
      u"<a x=\"1\"><b>hi</b><c/></a>",
      u"<a>\n</b>",
      u"<p:a xmlns:p=\"u\">t</p:a>",
  };
  for (std::u16string_view xml : documents) {
    Conversion full = Convert(xml);
    for (std::size_t capacity = 0; capacity <= full.Needed + 2; ++capacity) {
      Bounded result = ConvertInto(xml, capacity);
      SCOPED_TRACE(Printable(xml) + " capacity " + std::to_string(capacity));
      EXPECT_EQ(result.Needed, full.Needed);
      EXPECT_EQ(result.Area.substr(capacity),
                std::u16string(result.Area.size() - capacity, Untouched));
      bool fits = capacity >= full.Needed;
      EXPECT_EQ(result.Complete, full.Complete && fits);
      if (fits) {
        EXPECT_EQ(result.Area.substr(0, full.Output.size()), full.Output);
      } else if (capacity >= TooSmall.size()) {
        EXPECT_EQ(result.Area.substr(0, TooSmall.size()), TooSmall);
      } else if (full.Complete) {
        EXPECT_EQ(result.Area.substr(0, capacity),
                  full.Output.substr(0, capacity));
      }
    }
  }
}

}  // namespace
}  // namespace getcode::test
