#pragma once

#include <cstddef>
#include <string_view>

namespace getcode::bench {

// expat's 16-bit build parsing with no handlers set: the floor under
// GetCode. Each returns false when the engine rejects the document.

// Fed in the pieces GetCode feeds, so the engine never copies the text. The
// length is known here: finding the terminator is GetCode's own cost.
bool BareParseChunked(std::u16string_view xml);

// Fed in one call, which makes the engine copy the whole text first.
bool BareParseWhole(std::u16string_view xml);

// The piece size GetCode uses, in code units.
inline constexpr std::size_t ChunkUnits = 32 * 1024;

}  // namespace getcode::bench
