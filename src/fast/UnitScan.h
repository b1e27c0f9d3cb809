#pragma once

#include <cstddef>
#include <cstdint>

#include "Cursor.h"

#if defined(__SSE2__) && !defined(GETCODE_SCALAR)
#include <emmintrin.h>
#define GETCODE_SCAN_SSE2 1
#endif

namespace getcode::fast {

// Finding the next unit that needs a closer look in UTF-16 text. Every stop
// set holds the units no stretch of plain characters may contain: U+0000 and
// the other C0 controls (tab and LF aside where they are plain), surrogates
// that are not half of a pair, U+FFFE and U+FFFF. So a scan never passes the
// U+0000 at its cursor's end. The portable build stops at every
// surrogate; the caller checks pairs either way.

inline bool IsSurrogate(char16_t unit) { return (unit & 0xF800) == 0xD800; }
inline bool IsHighSurrogate(char16_t unit) { return (unit & 0xFC00) == 0xD800; }
inline bool IsLowSurrogate(char16_t unit) { return (unit & 0xFC00) == 0xDC00; }

// Units that are never plain: C0 controls but tab and LF (so CR, which line
// ends turn into LF, and the terminator), surrogates, U+FFFE and U+FFFF.
inline bool IsAwkward(char16_t unit) {
  return (unit < 0x20 && unit != 0x09 && unit != 0x0A) || IsSurrogate(unit) ||
         (unit | 1) == 0xFFFF;
}

// In attribute values tab and LF become spaces, so every C0 control stops.
inline bool IsAwkwardInValue(char16_t unit) {
  return unit < 0x20 || IsSurrogate(unit) || (unit | 1) == 0xFFFF;
}

#if defined(GETCODE_SCAN_SSE2)

using Units = __m128i;  // eight units

inline Units Splat(char16_t unit) {
  return _mm_set1_epi16(static_cast<short>(unit));
}
inline Units Equal(Units a, char16_t unit) {
  return _mm_cmpeq_epi16(a, Splat(unit));
}
inline Units Either(Units a, Units b) { return _mm_or_si128(a, b); }

// Surrogates that are not half of a pair inside the block. A high surrogate
// in the last unit, or a low one in the first, cannot be told here: they
// stop, and the caller looks at the pair itself.
inline Units Unpaired(Units v) {
  Units kind = _mm_and_si128(v, Splat(0xFC00));
  Units high = _mm_cmpeq_epi16(kind, Splat(0xD800));
  Units low = _mm_cmpeq_epi16(kind, Splat(0xDC00));
  Units lowAfter = _mm_srli_si128(low, 2);     // unit i + 1 is a low one
  Units highBefore = _mm_slli_si128(high, 2);  // unit i - 1 is a high one
  return Either(_mm_andnot_si128(lowAfter, high),
                _mm_andnot_si128(highBefore, low));
}

inline Units AwkwardInValue(Units v) {
  Units control =
      _mm_cmpeq_epi16(_mm_subs_epu16(v, Splat(0x1F)), _mm_setzero_si128());
  Units nonCharacter = Equal(_mm_or_si128(v, Splat(1)), 0xFFFF);
  return Either(control, Either(Unpaired(v), nonCharacter));
}

inline Units Awkward(Units v) {
  Units plainControl = Either(Equal(v, 0x09), Equal(v, 0x0A));
  return _mm_andnot_si128(plainControl, AwkwardInValue(v));
}

inline unsigned MaskOf(Units v) {
  return static_cast<unsigned>(_mm_movemask_epi8(v));
}

// Lanes below U+0020 or above U+D7FF: a cheap superset of the awkward units,
// looked at closely only in blocks that have any.
inline unsigned OutsideMask(Units v) {
  Units shifted = _mm_sub_epi16(v, Splat(0x20));  // below 0x20 wraps high
  Units inside = _mm_cmpeq_epi16(_mm_subs_epu16(shifted, Splat(0xD7DF)),
                                 _mm_setzero_si128());
  return ~MaskOf(inside) & 0xFFFF;
}

// The first unit from `at` on that is one of `specials` or `awkward`.
// Aligned loads never cross a page, so reading the rest of the block that
// holds the end is safe, though past the text; the sanitizers cannot know
// that, and are told so here, the one read past a cursor's end. The text
// must be aligned to its units.
template <class Specials, class Awkward>
__attribute__((no_sanitize("address", "thread"))) inline Cursor FindStop(
    Cursor at, Specials specials, Awkward awkward) {
  auto address = reinterpret_cast<std::uintptr_t>(at.Place());
  const auto* block =
      reinterpret_cast<const __m128i*>(address & ~std::uintptr_t{15});
  Units v = _mm_load_si128(block);
  unsigned mask = MaskOf(specials(v));
  if (OutsideMask(v) != 0) {
    // The units before `at` in its block are not the text's: one of them
    // must not pass for the high half of a pair that starts at `at`.
    if (IsLowSurrogate(*at)) return at;
    mask |= MaskOf(awkward(v));
  }
  mask &= 0xFFFFu << (address & 15);
  while (mask == 0) {
    v = _mm_load_si128(++block);
    mask = MaskOf(specials(v));
    if (OutsideMask(v) != 0) mask |= MaskOf(awkward(v));
  }
  return at.MovedTo(reinterpret_cast<const char16_t*>(block) +
                   __builtin_ctz(mask) / 2);
}

inline Cursor FindTextStop(Cursor at) {
  return FindStop(
      at,
      [](Units v) {
        return Either(Either(Equal(v, u'<'), Equal(v, u'&')), Equal(v, u']'));
      },
      [](Units v) { return Awkward(v); });
}

inline Cursor FindValueStop(Cursor at, char16_t quote) {
  return FindStop(
      at,
      [quote](Units v) {
        return Either(Either(Equal(v, quote), Equal(v, u'<')), Equal(v, u'&'));
      },
      [](Units v) { return AwkwardInValue(v); });
}

inline Cursor FindMarkupStop(Cursor at, char16_t stop) {
  return FindStop(
      at, [stop](Units v) { return Equal(v, stop); },
      [](Units v) { return Awkward(v); });
}

#else  // the portable build: one unit at a time

inline Cursor FindTextStop(Cursor at) {
  while (*at != u'<' && *at != u'&' && *at != u']' && !IsAwkward(*at)) ++at;
  return at;
}

inline Cursor FindValueStop(Cursor at, char16_t quote) {
  while (*at != quote && *at != u'<' && *at != u'&' && !IsAwkwardInValue(*at))
    ++at;
  return at;
}

inline Cursor FindMarkupStop(Cursor at, char16_t stop) {
  while (*at != stop && !IsAwkward(*at)) ++at;
  return at;
}

#endif

}  // namespace getcode::fast
