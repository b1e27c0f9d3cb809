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

}  // namespace getcode
