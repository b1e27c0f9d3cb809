// What a fault's message shows of the text around it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "getcode.h"

namespace getcode::python {

// The place of the first U+0000 in a text, counted as the library counts
// places; none when the text holds none.
std::optional<GetCodeLocation> FindZeroUnit(std::u16string_view text);

// The start of the fault's line as the library's report gives it: at most
// ReportedUnits units, never ending inside a surrogate pair.
std::u16string_view LineExcerpt(std::u16string_view text,
                                const GetCodeLocation& where);

// The line around the fault and, under it, a caret at the fault's column,
// as xml2code shows them: two lines indented by four spaces, at most 40
// units before the fault and 100 in all, "..." where the line goes on;
// control characters, C1 controls and lone surrogates made visible, tabs
// kept so that the caret stays under its unit. Empty when the place lies
// outside the text.
std::u16string PointAt(std::u16string_view text, const GetCodeLocation& where);

}  // namespace getcode::python
