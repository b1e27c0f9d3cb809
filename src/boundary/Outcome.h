#pragma once

#include <getcode.h>

#include <cstdint>

#include "engine/ParseError.h"

namespace getcode {

// What became of one conversion, whichever entry point hands it to the
// host: counts and places in 64 bits, narrowed only where a host's struct
// has size_t fields.
struct Outcome {
  GetCodeStatus Status = GETCODE_CONVERTED;
  int EngineError = 0;  // the engine's XML_Error, or which output limit
  // The stream's units, or the report's with its U+0000.
  std::uint64_t Needed = 0;
  // The place of a fault of the document, or of bytes that do not decode
  // (the place in the text decoded before them); all zeros for others.
  Place Where;
  std::uint64_t ByteOffset = 0;  // only bytes' entries place a fault in bytes
};

// A size_t field's value: saturated where size_t is narrower than 64 bits.
inline std::size_t Narrowed(std::uint64_t count) {
  return count > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(count);
}

inline GetCodeLocation LocationOf(const Place& where) {
  return {Narrowed(where.Line), Narrowed(where.Column), Narrowed(where.Offset)};
}

}  // namespace getcode
