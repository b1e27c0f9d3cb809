#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace xml2code {

// Takes an output piece by piece, in order.
using Sink = std::function<void(std::string_view)>;

// UTF-16 to UTF-8. Throws std::runtime_error on an unpaired surrogate: output
// is never replaced silently.
std::string ToUtf8(std::u16string_view units);

// UTF-16 to UTF-8 for a person to look at: control characters, CR and LF
// included, become their visible symbols (U+2400 onwards), so one value
// always stays on one line.
std::string ToVisibleUtf8(std::u16string_view units);

// Where the first surrogate without its other half is, if there is one: the
// UTF-8 conversions above would throw there.
std::optional<std::size_t> FindUnpairedSurrogate(std::u16string_view units);

// The exact units as UTF-16LE bytes.
std::string ToUtf16LeBytes(std::u16string_view units);

// The same two conversions into room the caller gives, for output written
// piece by piece through one buffer: MostUtf8Bytes(units.size()) bytes for
// UTF-8, twice the units for UTF-16LE. Each returns the bytes written.
constexpr std::size_t MostUtf8Bytes(std::size_t units) { return 3 * units; }
std::size_t ToUtf8(std::u16string_view units, char* out);
std::size_t ToUtf16LeBytes(std::u16string_view units, char* out);

}  // namespace xml2code
