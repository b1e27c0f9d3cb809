#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) && !defined(GETCODE_SCALAR)
#include <emmintrin.h>
#endif

namespace getcode {

// The number of units before the first U+0000 in text[0, limit), or limit.
// Eight units at a time where SSE2 is there: the caller's text is scanned
// once, and this scan is a fair share of the whole conversion.
#if defined(__SSE2__) && !defined(GETCODE_SCALAR)
// Aligned 16-byte loads never cross a page, so reading the rest of the block
// that holds the terminator is safe; the sanitizers cannot know that.
__attribute__((no_sanitize("address", "thread"))) inline std::size_t
UnitsBeforeNul(const char16_t* text, std::size_t limit) noexcept {
  std::size_t count = 0;
  if (reinterpret_cast<std::uintptr_t>(text) % sizeof(char16_t) == 0) {
    for (; count < limit &&
           reinterpret_cast<std::uintptr_t>(text + count) % 16 != 0;
         ++count)
      if (text[count] == 0) return count;
    const __m128i zero = _mm_setzero_si128();
    for (; count < limit; count += 8) {
      __m128i block =
          _mm_load_si128(reinterpret_cast<const __m128i*>(text + count));
      int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(block, zero));
      if (mask != 0) {
        std::size_t found = count + __builtin_ctz(mask) / 2;
        return found < limit ? found : limit;
      }
    }
    return limit;
  }
  while (count < limit && text[count] != 0) ++count;
  return count;
}
#else
inline std::size_t UnitsBeforeNul(const char16_t* text,
                                  std::size_t limit) noexcept {
  std::size_t count = 0;
  while (count < limit && text[count] != 0) ++count;
  return count;
}
#endif

}  // namespace getcode
