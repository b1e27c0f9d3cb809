#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace code2xml {

// A name as a message may show it, in UTF-8 between single quotes: control
// characters, unpaired surrogates, invisible format characters, line
// separators, quotes and backslashes as escapes (\0, \n, \u2028, \'), so
// the message is one line and nothing in it is cut short or hidden. A name
// longer than `shown` units shows its first ones, then "…" and its length.
std::string QuotedName(std::u16string_view name, std::size_t shown = 40);

}  // namespace code2xml
