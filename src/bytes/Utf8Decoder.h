#pragma once

#include <cstddef>

#include "DecodeOutcome.h"

namespace getcode::bytes {

// Strict UTF-8 to UTF-16, as the system's converter reads it: a fault is
// placed at the first byte of the sequence it is in; a sequence cut short by
// the end whose bytes so far could start a character is Incomplete. `out`
// has room for `size` units: no sequence gives more units than bytes.
// A unit's share of its character's UTF-8 bytes: a pair's two units make
// four.
inline unsigned Utf8Bytes(char16_t unit) noexcept {
  return unit < 0x80 ? 1 : unit < 0x800 || (unit & 0xF800) == 0xD800 ? 2 : 3;
}

DecodeOutcome DecodeUtf8(const unsigned char* in, std::size_t size,
                         char16_t* out) noexcept;

}  // namespace getcode::bytes
