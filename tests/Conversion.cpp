/*
 * Test helpers that convert a document twice: first with no area to learn its length, then into an
 * area exactly that long with guard units after it. Convert records whether the call converted,
 * whether any guard or the measured length changed, and the text written, without a failed
 * report's closing U+0000; CodeOf, StreamOf and ExpectStreams build on it.
 */
#include "Conversion.h"

#include <cstdio>
#include <vector>

namespace getcode::test {

constexpr char16_t Guard = 0xA5A5;
constexpr std::size_t GuardUnits = 8;

Conversion Convert(std::u16string_view xml) {
  std::u16string text(xml);  // owns the terminator
  Conversion result;
  GetCodeEx(text.c_str(), nullptr, 0, &result.Needed);

  std::vector<char16_t> area(result.Needed + GuardUnits, Guard);
  std::size_t needed = 0;
  result.Complete =
      GetCodeEx(text.c_str(), area.data(), result.Needed, &needed);
  // Any unit past Needed that changed means the writer stored beyond its capacity.
  for (std::size_t i = result.Needed; i < area.size(); ++i)
    if (area[i] != Guard) result.GuardIntact = false;
  if (needed != result.Needed) result.GuardIntact = false;

  std::size_t length = result.Needed;
  if (!result.Complete) {
    // A failed call ends its report with U+0000: for a Needed of 20, unit 19 must be zero and
    // units 0 to 18 are kept.
    result.ReportTerminated = length > 0 && area[length - 1] == 0;
    if (length > 0) --length;
  }
  result.Output.assign(area.data(), length);
  return result;
}

std::u16string CodeOf(std::u16string_view xml) { return Convert(xml).Output; }

std::optional<std::u16string> StreamOf(std::u16string_view xml) {
  Conversion conversion = Convert(xml);
  if (!conversion.Complete) return std::nullopt;
  return std::move(conversion.Output);
}

}  // namespace getcode::test

#include <gtest/gtest.h>

namespace getcode::test {

void ExpectStreams(std::initializer_list<StreamCase> cases) {
  for (const StreamCase& c : cases) {
    Conversion result = Convert(c.Xml);
    EXPECT_TRUE(result.Complete && result.Output == c.Stream)
        << c.What << "\n  document: " << Printable(c.Xml)
        << "\n  expected: " << Printable(c.Stream)
        << "\n  actual:   " << (result.Complete ? "" : "(false) ")
        << Printable(result.Output);
    EXPECT_TRUE(result.GuardIntact) << c.What << ": wrote past its capacity";
  }
}

}  // namespace getcode::test
