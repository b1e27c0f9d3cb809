#pragma once

#include <string>
#include <string_view>

namespace getcode::bench {

// The same document as UTF-8, for the peers that parse bytes. A surrogate
// pair becomes one four-byte sequence; the corpora hold no unpaired ones.
std::string ToUtf8(std::u16string_view text);

}  // namespace getcode::bench
