#pragma once

#include <cstddef>

#include "DecodeOutcome.h"

namespace getcode::bytes {

// Strict UTF-8 to UTF-16, as the system's converter reads it: a fault is
// placed at the first byte of the sequence it is in; a sequence cut short by
// the end whose bytes so far could start a character is Incomplete. `out`
// has room for `size` units: no sequence gives more units than bytes.
DecodeOutcome DecodeUtf8(const unsigned char* in, std::size_t size,
                         char16_t* out) noexcept;

}  // namespace getcode::bytes
