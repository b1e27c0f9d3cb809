#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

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
//
// Values and markup are read eight units at a time, inline: most of them
// are a few units, shorter than any call. Text is read so for its first 17
// blocks (about 130 units), and only a longer run goes on in a loop of its
// own over whole blocks (RunScans), sixteen units a step where the
// processor has AVX2: that loop's set-up costs more than it saves on the
// runs of a few dozen units between references in common text, and wins
// 1.7 times on long plain paragraphs. docs/performance.md says more.

constexpr bool IsSurrogate(char16_t unit) { return (unit & 0xF800) == 0xD800; }
constexpr bool IsHighSurrogate(char16_t unit) {
  return (unit & 0xFC00) == 0xD800;
}
constexpr bool IsLowSurrogate(char16_t unit) {
  return (unit & 0xFC00) == 0xDC00;
}

// Units that are never plain: C0 controls but tab and LF (so CR, which line
// ends turn into LF, and the terminator), surrogates, U+FFFE and U+FFFF.
constexpr bool IsAwkward(char16_t unit) {
  return (unit < 0x20 && unit != 0x09 && unit != 0x0A) || IsSurrogate(unit) ||
         (unit | 1) == 0xFFFF;
}

// In attribute values tab and LF become spaces, so every C0 control stops.
constexpr bool IsAwkwardInValue(char16_t unit) {
  return unit < 0x20 || IsSurrogate(unit) || (unit | 1) == 0xFFFF;
}

// Where each scan stops, unit by unit: what the vector scans must find.
constexpr bool StopsText(char16_t unit) {
  return unit == u'<' || unit == u'&' || unit == u']' || IsAwkward(unit);
}
constexpr bool StopsValue(char16_t unit, char16_t quote) {
  return unit == quote || unit == u'<' || unit == u'&' ||
         IsAwkwardInValue(unit);
}
constexpr bool StopsMarkup(char16_t unit, char16_t stop) {
  return unit == stop || IsAwkward(unit);
}

// The loop that reads a long text run on past its first blocks, one for
// each width of vector. It takes a place aligned to a block of eight units
// whose units before it in the run are plain, the last no high surrogate,
// and returns the first stop from there on. A conversion fetches it once
// (ChosenScans), not at each of its many short scans.
struct RunScans {
  const char16_t* (*Text)(const char16_t* from);
  const char* Width;  // "avx2", "sse2" or "scalar"
};

// The sets this processor runs, the widest first; the portable build has
// its one.
std::span<const RunScans* const> RunnableScans();

// The widest set this processor runs, or the next when the environment
// holds GETCODE_NO_AVX2 (any value). Chosen on first use, once, thread-safely:
// the library's one state that outlives a call.
const RunScans& ChosenScans();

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

// The units each scan stops at besides the awkward ones, and its awkward
// ones, eight at a time; the loops in RunScans.cpp use them too.
struct TextStops {
  Units Specials(Units v) const {
    return Either(Either(Equal(v, u'<'), Equal(v, u'&')), Equal(v, u']'));
  }
  Units AwkwardOnes(Units v) const { return Awkward(v); }
};
struct ValueStops {
  char16_t Quote;
  Units Specials(Units v) const {
    return Either(Either(Equal(v, Quote), Equal(v, u'<')), Equal(v, u'&'));
  }
  Units AwkwardOnes(Units v) const { return AwkwardInValue(v); }
};
struct MarkupStops {
  char16_t Stop;
  Units Specials(Units v) const { return Equal(v, Stop); }
  Units AwkwardOnes(Units v) const { return Awkward(v); }
};

// The first stop in the aligned block of eight at `block`, whose units
// before it are plain, the last no high surrogate; or null.
template <class Stops>
__attribute__((no_sanitize("address", "thread"))) inline const char16_t*
StopInWholeBlock(const char16_t* block, Stops stops) {
  const Units v = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
  const unsigned mask = MaskOf(stops.Specials(v));
  const unsigned outside = OutsideMask(v);
  if ((mask | outside) == 0) return nullptr;
  const unsigned stop =
      outside == 0 ? mask : mask | MaskOf(stops.AwkwardOnes(v));
  return stop == 0 ? nullptr : block + __builtin_ctz(stop) / 2;
}

// The first stop from `at` on, read inline: values and markup are short as
// a rule, and a call would cost more than a wider loop saves. With
// `Blocks`, only that many blocks after the first are read, and past them
// null, with `onward` where a loop of RunScans goes on.
template <std::size_t Blocks = 0, class Stops>
__attribute__((no_sanitize("address", "thread"))) inline const char16_t*
StopInline(const char16_t* at, Stops stops,
           const char16_t** onward = nullptr) {
  auto address = reinterpret_cast<std::uintptr_t>(at);
  const auto* block =
      reinterpret_cast<const __m128i*>(address & ~std::uintptr_t{15});
  Units v = _mm_load_si128(block);
  unsigned mask = MaskOf(stops.Specials(v));
  if (OutsideMask(v) != 0) {
    // The units before `at` in its block are not the text's: one of them
    // must not pass for the high half of a pair that starts at `at`.
    if (IsLowSurrogate(*at)) return at;
    mask |= MaskOf(stops.AwkwardOnes(v));
  }
  mask &= 0xFFFFu << (address & 15);
  for (std::size_t read = 0; mask == 0; ++read) {
    if (Blocks != 0 && read == Blocks) {
      *onward = reinterpret_cast<const char16_t*>(block + 1);
      return nullptr;
    }
    v = _mm_load_si128(++block);
    mask = MaskOf(stops.Specials(v));
    if (OutsideMask(v) != 0) mask |= MaskOf(stops.AwkwardOnes(v));
  }
  return reinterpret_cast<const char16_t*>(block) + __builtin_ctz(mask) / 2;
}

inline Cursor FindTextStop(Cursor at, const RunScans& scans) {
  const char16_t* onward = nullptr;
  const char16_t* stop = StopInline<16>(at.Place(), TextStops{}, &onward);
  return at.MovedTo(stop ? stop : scans.Text(onward));
}

inline Cursor FindValueStop(Cursor at, char16_t quote) {
  return at.MovedTo(StopInline(at.Place(), ValueStops{quote}));
}

inline Cursor FindMarkupStop(Cursor at, char16_t stop) {
  return at.MovedTo(StopInline(at.Place(), MarkupStops{stop}));
}

#else  // the portable build: one unit at a time

inline Cursor FindTextStop(Cursor at, const RunScans&) {
  while (!StopsText(*at)) ++at;
  return at;
}

inline Cursor FindValueStop(Cursor at, char16_t quote) {
  while (!StopsValue(*at, quote)) ++at;
  return at;
}

inline Cursor FindMarkupStop(Cursor at, char16_t stop) {
  while (!StopsMarkup(*at, stop)) ++at;
  return at;
}

#endif

}  // namespace getcode::fast
