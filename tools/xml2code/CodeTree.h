#pragma once

#include <string_view>

#include "TextOutput.h"

namespace xml2code {

// An indented outline of a code stream, read back with the reader: one line
// per element, attribute and text, in UTF-8 with control characters shown.
// Handed to Write in pieces of about 1 MiB. Throws std::runtime_error naming
// the offset when the stream is faulty.
void WriteCodeTree(std::u16string_view stream, const Sink& write);

}  // namespace xml2code
