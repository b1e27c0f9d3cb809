#pragma once

#include <string>
#include <string_view>

namespace getcode::test {

// Readable form for failure messages: ASCII as is, everything else escaped,
// so lone surrogates and control characters show.
std::string Printable(std::u16string_view text);

}  // namespace getcode::test
