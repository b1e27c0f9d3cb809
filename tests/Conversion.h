#pragma once

#include <getcode.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "Printable.h"

namespace getcode::test {

// One conversion through the bounded entry point: measured first, then
// written into an area of exactly the measured size with guard units after
// it, which must come back untouched.
struct Conversion {
  bool Complete = false;
  std::u16string Output;  // the stream, or the report without its U+0000
  std::size_t Needed = 0;
  bool GuardIntact = true;
  bool ReportTerminated = true;  // a report ends at Needed - 1 with U+0000
};

Conversion Convert(std::u16string_view xml);

// The stream a successful conversion gives; the report text otherwise.
std::u16string CodeOf(std::u16string_view xml);

// The stream a successful conversion gives; nothing otherwise.
std::optional<std::u16string> StreamOf(std::u16string_view xml);

}  // namespace getcode::test

namespace getcode::test {

// A document and the whole stream it must give.
struct StreamCase {
  const char* What;
  std::u16string_view Xml;
  std::u16string_view Stream;
};

// Checks each case through the bounded entry point, printing the document
// and both streams when one differs.
void ExpectStreams(std::initializer_list<StreamCase> cases);

}  // namespace getcode::test
