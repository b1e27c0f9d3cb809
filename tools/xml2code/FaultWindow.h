#pragma once

#include <getcode.h>

#include <cstdint>
#include <string>

#include "RereadableInput.h"

namespace xml2code {

// The units around a fault, for the line PointAt shows, and the fault's
// place counted in them.
struct FaultWindow {
  std::u16string Text;
  GetCodeLocation Where{};
};

// Decodes the input again from its first byte, as the library decoded it,
// keeping only the units PointAt needs around the fault at unit `offset`,
// column `column` of its line: memory stays small however far into a large
// input the fault lies. Empty where the units cannot be had again.
FaultWindow DecodeAround(RereadableInput& input, std::uint64_t offset,
                         std::uint64_t column);

}  // namespace xml2code
