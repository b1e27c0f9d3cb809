#pragma once

#include <getcode.h>

#include <string_view>

#include "bytes/DocumentDecoder.h"
#include "engine/ParseError.h"
#include "writer/CodeWriter.h"

namespace getcode {

// The status of bytes that could not be decoded, and their report written
// from position 0 as every report is: "Error:", the reason naming the
// encoding, U+0000. A report that does not fit leaves a start of itself,
// which LeaveOnlyReport then replaces.
GetCodeStatus ReportDecodingFault(const bytes::DecodedDocument& document,
                                  CodeWriter& writer) noexcept;

// Where the first `units` units of a text end: the line and column of the
// unit that follows them, as the library counts them (CR, LF and CR LF end a
// line; columns count units from 1).
Place PlaceAfter(std::u16string_view units) noexcept;

}  // namespace getcode
