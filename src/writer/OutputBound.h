#pragma once

#include <getcode.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace getcode {

// The longest the stream may be once `read` units of the document have been
// read; saturates rather than wraps.
inline std::size_t OutputBound(std::size_t read) {
  constexpr std::size_t Threshold = GETCODE_OUTPUT_THRESHOLD;
  constexpr std::size_t Factor = GETCODE_OUTPUT_FACTOR;
  if (read > SIZE_MAX / Factor) return SIZE_MAX;
  return std::max(Threshold, read * Factor);
}

// a + b, or SIZE_MAX where that would wrap.
inline std::size_t SaturatedSum(std::size_t a, std::size_t b) {
  return a > SIZE_MAX - b ? SIZE_MAX : a + b;
}

// The most units a record of `length` units takes: its tag, a prefix of up
// to 20 digits, the units. Saturates: a host cannot give that much room and
// fails for memory.
inline std::size_t RecordUnits(std::size_t length) {
  return SaturatedSum(length, 1 + 20);
}

}  // namespace getcode
