#include <cstdlib>
#include <string_view>

#include "UnitScan.h"

// AVX2 only where the compiler keeps a 32-byte vector's spills aligned:
// Windows' compilers do not, so its DLLs read eight units at a time.
#if defined(GETCODE_SCAN_SSE2) && !defined(_WIN32) && \
    (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#include <immintrin.h>
#define GETCODE_SCAN_AVX2 1
#endif

namespace getcode::fast {
namespace {

#if defined(GETCODE_SCAN_SSE2)

// Whole blocks of eight from `from`, which is aligned to one.
template <class Stops>
const char16_t* Sse2Onward(const char16_t* from, Stops stops) {
  for (const char16_t* block = from;; block += 8)
    if (const char16_t* stop = StopInWholeBlock(block, stops)) return stop;
}

const char16_t* Sse2Text(const char16_t* from) {
  return Sse2Onward(from, TextStops{});
}

constexpr RunScans Sse2Scans = {Sse2Text, "sse2"};

#else

const char16_t* ScalarText(const char16_t* from) {
  while (!StopsText(*from)) ++from;
  return from;
}

constexpr RunScans ScalarScans = {ScalarText, "scalar"};

#endif

#if defined(GETCODE_SCAN_AVX2)

// Sixteen units a step. Compiled for AVX2 function by function, never the
// whole file, so that no inline function shared with the rest of the
// library is made here in an AVX2 copy the linker might keep; everything
// these call is local to this file or an intrinsic.
#define GETCODE_AVX2 __attribute__((target("avx2")))
using Wide = __m256i;

GETCODE_AVX2 inline Wide WideSplat(char16_t unit) {
  return _mm256_set1_epi16(static_cast<short>(unit));
}
GETCODE_AVX2 inline Wide WideEqual(Wide v, char16_t unit) {
  return _mm256_cmpeq_epi16(v, WideSplat(unit));
}
GETCODE_AVX2 inline Wide WideEither(Wide a, Wide b) {
  return _mm256_or_si256(a, b);
}
GETCODE_AVX2 inline unsigned WideMask(Wide v) {
  return static_cast<unsigned>(_mm256_movemask_epi8(v));
}

// Lanes outside U+0020..U+D7FF, two bits a unit.
GETCODE_AVX2 inline unsigned WideOutside(Wide v) {
  Wide shifted = _mm256_sub_epi16(v, WideSplat(0x20));
  Wide inside = _mm256_cmpeq_epi16(
      _mm256_subs_epu16(shifted, WideSplat(0xD7DF)), _mm256_setzero_si256());
  return ~WideMask(inside);
}

// Surrogates not half of a pair in the block, from masks rather than
// vectors, since AVX2 shifts its halves apart: a high one last, or a low
// one first, stops, as in eight units.
GETCODE_AVX2 inline unsigned WideUnpaired(Wide v) {
  Wide kind = _mm256_and_si256(v, WideSplat(0xFC00));
  unsigned high = WideMask(WideEqual(kind, 0xD800));
  unsigned low = WideMask(WideEqual(kind, 0xDC00));
  return (high & ~(low >> 2)) | (low & ~(high << 2));
}

GETCODE_AVX2 inline unsigned WideAwkwardInValue(Wide v) {
  Wide control = _mm256_cmpeq_epi16(_mm256_subs_epu16(v, WideSplat(0x1F)),
                                    _mm256_setzero_si256());
  Wide nonCharacter = WideEqual(_mm256_or_si256(v, WideSplat(1)), 0xFFFF);
  return WideMask(WideEither(control, nonCharacter)) | WideUnpaired(v);
}

GETCODE_AVX2 inline unsigned WideAwkward(Wide v) {
  Wide plainControl = WideEither(WideEqual(v, 0x09), WideEqual(v, 0x0A));
  return WideAwkwardInValue(v) & ~WideMask(plainControl);
}

struct WideTextStops {
  GETCODE_AVX2 Wide Specials(Wide v) const {
    return WideEither(WideEither(WideEqual(v, u'<'), WideEqual(v, u'&')),
                      WideEqual(v, u']'));
  }
  GETCODE_AVX2 unsigned AwkwardOnes(Wide v) const { return WideAwkward(v); }
};

// Whole blocks of sixteen from the one that holds `from`, which is aligned
// to eight units; the aligned loads keep to their page, as in eight.
template <class Stops>
GETCODE_AVX2 __attribute__((no_sanitize("address", "thread"))) const char16_t*
Avx2Onward(const char16_t* from, Stops stops) {
  const auto address = reinterpret_cast<std::uintptr_t>(from);
  const auto* block =
      reinterpret_cast<const __m256i*>(address & ~std::uintptr_t{31});
  // The first half is before `from` when it starts the second.
  unsigned ahead = (address & 16) != 0 ? 0xFFFF0000u : 0xFFFFFFFFu;
  for (;; ++block, ahead = 0xFFFFFFFFu) {
    const Wide v = _mm256_load_si256(block);
    const unsigned mask = WideMask(stops.Specials(v));
    const unsigned outside = WideOutside(v);
    if (((mask | outside) & ahead) == 0) continue;
    const unsigned stop =
        (outside == 0 ? mask : mask | stops.AwkwardOnes(v)) & ahead;
    if (stop != 0)
      return reinterpret_cast<const char16_t*>(block) + __builtin_ctz(stop) / 2;
  }
}

GETCODE_AVX2 const char16_t* Avx2Text(const char16_t* from) {
  return Avx2Onward(from, WideTextStops{});
}
#undef GETCODE_AVX2

constexpr RunScans Avx2Scans = {Avx2Text, "avx2"};

// AVX2 as the processor has it and the system saves its registers.
bool RunsAvx2() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const unsigned osxsave = 1u << 27, avx = 1u << 28;
  if ((c & (osxsave | avx)) != (osxsave | avx)) return false;
  unsigned low = 0, high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  if ((low & 6) != 6) return false;  // the XMM and YMM states
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return (b & (1u << 5)) != 0;
}

#endif

// The sets this processor runs, widest first.
struct Runnable {
  const RunScans* Sets[2] = {};
  std::size_t Count = 0;
};

Runnable FindRunnable() {
  Runnable runnable;
#if defined(GETCODE_SCAN_AVX2)
  if (RunsAvx2()) runnable.Sets[runnable.Count++] = &Avx2Scans;
#endif
#if defined(GETCODE_SCAN_SSE2)
  runnable.Sets[runnable.Count++] = &Sse2Scans;
#else
  runnable.Sets[runnable.Count++] = &ScalarScans;
#endif
  return runnable;
}

const Runnable& Runnables() {
  static const Runnable runnable = FindRunnable();
  return runnable;
}

}  // namespace

std::span<const RunScans* const> RunnableScans() {
  const Runnable& runnable = Runnables();
  return {runnable.Sets, runnable.Count};
}

const RunScans& ChosenScans() {
  static const RunScans& chosen = []() -> const RunScans& {
    const std::span<const RunScans* const> sets = RunnableScans();
    if (std::getenv("GETCODE_NO_AVX2") == nullptr) return *sets.front();
    return sets.front()->Width == std::string_view("avx2") && sets.size() > 1
               ? *sets[1]
               : *sets.front();
  }();
  return chosen;
}

}  // namespace getcode::fast
