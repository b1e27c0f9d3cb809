#pragma once

#include <string_view>

#include "TextOutput.h"

namespace xml2code {

// An indented outline of a code stream, read back with the reader: one line
// per element, attribute and text, in UTF-8 with control characters shown.
// Handed to Write in pieces of about 1 MiB. Where the reader stops, the lines
// read so far are written and std::runtime_error says why: a stream with more
// than one reading (a length prefix of six digits followed by a digit, see
// README.md) is shown only as far as every reading agrees.
void WriteCodeTree(std::u16string_view stream, const Sink& write);

}  // namespace xml2code
