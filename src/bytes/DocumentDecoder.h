#pragma once

#include <cstddef>
#include <string_view>

#include "DecodeOutcome.h"
#include "EncodingChoice.h"

namespace getcode::bytes {

// An XML file's bytes as the library's text.
struct DecodedDocument {
  Choice How;
  bool Unknown = false;  // an encoding this build cannot read
  Text Decoded;          // the text, or the part before the fault
  Fault Found = Fault::None;
  std::size_t FaultByte = 0;  // from the file's first byte
};

// Chooses the encoding and decodes strictly, stopping at the first fault;
// after a malformed declaration, bytes that do not decode only end the text.
// Throws std::bad_alloc only.
DecodedDocument DecodeDocument(std::string_view bytes);

// Where in the bytes the character starts that holds unit `unit` of a text
// that decoded without a fault at least that far.
std::size_t ByteOffsetOf(const DecodedDocument& document,
                         std::string_view bytes, std::size_t unit) noexcept;

}  // namespace getcode::bytes
