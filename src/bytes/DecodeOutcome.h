#pragma once

#include <cstddef>
#include <memory>

namespace getcode::bytes {

// The first fault of the bytes, in the order they come.
enum class Fault {
  None,
  Invalid,     // bytes that are no character of the encoding
  Incomplete,  // the bytes end inside a character
  Nul          // U+0000, which no XML document holds
};

struct DecodeOutcome {
  Fault Found = Fault::None;
  std::size_t Byte = 0;   // where the fault starts, from the first byte read
  std::size_t Units = 0;  // units written: all, or those before the fault
};

// Decoded text: Size units, then a U+0000.
struct Text {
  std::unique_ptr<char16_t[]> Units;
  std::size_t Size = 0;
};

}  // namespace getcode::bytes
