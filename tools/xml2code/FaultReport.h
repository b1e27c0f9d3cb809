#pragma once

#include <getcode.h>

#include <string>
#include <string_view>

namespace xml2code {

// The part of the faulty line around the fault, with a caret under it, as
// compilers show it; "" where `where` has no place in `text`. `text` need
// only hold the fault's line from its start (or the 42 units before the
// fault) to 128 units past the fault, `where` counted in it.
std::string PointAt(std::u16string_view text, const GetCodeLocation& where);

// The library's failure as FILE:LINE:COLUMN: REASON and the line around the
// fault (`text` as PointAt takes it); a failure with no place in the text
// as FILE: REASON.
std::string FormatFailure(const std::string& name, const GetCodeResult& result,
                          std::u16string_view text);

// Bytes that do not decode, on one line: FILE: byte offset N: REASON, the
// reason taken from the library's report (its second line names the
// encoding as the file spells it).
std::string FormatDecodingFailure(const std::string& name,
                                  std::u16string_view report,
                                  std::uint64_t byteOffset);

}  // namespace xml2code
