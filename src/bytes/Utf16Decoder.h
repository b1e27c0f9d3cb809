#pragma once

#include <cstddef>

#include "DecodeOutcome.h"

namespace getcode::bytes {

// UTF-16 bytes in either order to units in the machine's, checking pairs:
// a lone surrogate is Invalid, one cut by the end (or an odd last byte)
// Incomplete. `out` has room for size / 2 units.
DecodeOutcome DecodeUtf16(const unsigned char* in, std::size_t size,
                          bool bigEndian, char16_t* out) noexcept;

}  // namespace getcode::bytes
