// Opt-in (label "large"): a document of more than 2 GiB of UTF-16, past every
// 32-bit length and the parser's int-sized input, converted and read back.
#include <getcode.h>
#include <gtest/gtest.h>

#include <getcode_reader.hpp>
#include <string>
#include <vector>

#include "LateFault.h"

namespace {

TEST(LargeDocument, MoreThanTwoGibibytesConvertsAndReadsBack) {
  constexpr std::u16string_view Element = u"<e a=\"v\">some text</e>\n";
  constexpr std::size_t Count = 48'000'000;  // about 2.2 GiB as UTF-16
  std::u16string xml;
  xml.reserve(Element.size() * Count + 16);
  xml += u"<r>\n";
  for (std::size_t i = 0; i < Count; ++i) xml += Element;
  xml += u"</r>";
  ASSERT_GT(xml.size() * sizeof(char16_t), std::size_t{1} << 31);

  std::size_t needed = 0;
  ASSERT_FALSE(GetCodeEx(xml.c_str(), nullptr, 0, &needed));
  std::vector<char16_t> area(needed);
  ASSERT_TRUE(GetCodeEx(xml.c_str(), area.data(), area.size(), &needed));
  ASSERT_EQ(needed, area.size());

  getcode::CodeReader reader(std::u16string_view(area.data(), area.size()));
  std::size_t elements = 0;
  while (auto record = reader.Next())
    if (record->Kind == getcode::RecordKind::ElementStart) ++elements;
  EXPECT_FALSE(reader.Fault());
  EXPECT_EQ(elements, Count + 1);
}

// The place and excerpt of a fault more than 2^31 bytes into the text, where
// a 32-bit byte count in the parser would have wrapped. The 64-bit DLL's host
// runs the same document and checks.
TEST(LargeDocument, FaultPastTwoGigabytesIsPlacedAndQuoted) {
  LateFault fault;
  ASSERT_TRUE(LateFaultBuild(&fault, LATE_FAULT_FILLER));
  EXPECT_GT(fault.Expected.Offset * sizeof(char16_t), std::size_t{1} << 31);
  EXPECT_EQ(LateFaultRun(&fault), 0);
  LateFaultFree(&fault);
}

}  // namespace
