#pragma once

#include <string>
#include <string_view>

#include <getcode.h>

namespace getcode {

// The statuses of bytes that do not decode, whose report's second line
// names the encoding.
inline bool IsDecodingStatus(int status) noexcept {
  return status == GETCODE_INVALID_BYTES ||
         status == GETCODE_UNKNOWN_ENCODING || status == GETCODE_NUL_CHARACTER;
}

// A report of bytes that do not decode on one line, as every host prints
// it: its reason and the line naming the encoding joined by ": ".
inline std::u16string JoinedLines(std::u16string_view report) {
  std::u16string joined(report);
  if (std::size_t end = joined.find(u"\r\n"); end != joined.npos)
    joined.replace(end, 2, u": ");
  return joined;
}

}  // namespace getcode
