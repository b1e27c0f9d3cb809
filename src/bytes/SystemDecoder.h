#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "DecodeOutcome.h"

namespace getcode::bytes {

// The encodings other than UTF-8 and UTF-16, read by the platform: iconv
// where there is one, the system's code pages on Windows, none elsewhere.

// Decodes `body` as the encoding `name` (an EncName) into `text` (which it
// allocates; std::bad_alloc when memory runs out), with the first fault in the
// outcome. False, touching nothing, for an encoding this build cannot read.
bool DecodeNamed(const std::string& name, std::string_view body, Text& text,
                 DecodeOutcome& outcome);

// How many bytes of `body` give its first `units` units; a character whose
// units straddle `units` is not counted. `body` decodes without a fault at
// least that far.
std::size_t NamedBytesFor(const std::string& name, std::string_view body,
                          std::size_t units) noexcept;

}  // namespace getcode::bytes
