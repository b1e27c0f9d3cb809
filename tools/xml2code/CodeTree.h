#pragma once

#include <string>
#include <string_view>

namespace xml2code {

// An indented outline of a code stream, read back with the reader: one line
// per element, attribute and text, in UTF-8 with control characters shown.
// Throws std::runtime_error naming the offset when the stream is faulty.
std::string FormatCodeTree(std::u16string_view stream);

}  // namespace xml2code
