/*
 * Turns UTF-16 bytes in either byte order into units in the machine's order, pairing surrogates as
 * it goes. It stops at the first fault, recording its kind and the byte where it starts. The
 * returned Units counts every unit written before that point.
 */
#include "Utf16Decoder.h"

#include "ByteVectors.h"

namespace getcode::bytes {
namespace {

char16_t UnitAt(const unsigned char* in, bool bigEndian) {
  return static_cast<char16_t>(bigEndian ? in[0] << 8 | in[1]
                                         : in[1] << 8 | in[0]);
}

// The mask keeps the top six bits: high surrogates are D800–DBFF, low ones DC00–DFFF.
bool IsHigh(char16_t unit) { return (unit & 0xFC00) == 0xD800; }
bool IsLow(char16_t unit) { return (unit & 0xFC00) == 0xDC00; }

}  // namespace

DecodeOutcome DecodeUtf16(const unsigned char* in, std::size_t size,
                          bool bigEndian, char16_t* out) noexcept {
  char16_t* const start = out;
  std::size_t at = 0;
  DecodeOutcome outcome;
  while (at < size) {
#if defined(GETCODE_BYTES_SSE2)
    // Eight units at a time while none is zero or a surrogate.
    while (size - at >= 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
      // Swaps the two bytes of each 16-bit lane, so big-endian input compares as machine-order
      // units.
      if (bigEndian)
        v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
      // Masking with 0xF800 and comparing with 0xD800 catches high and low surrogates alike; any
      // surrogate or zero sends the block to the unit-by-unit path below.
      __m128i surrogate =
          _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(-0x800)),
                          _mm_set1_epi16(-0x2800));  // 0xF800, 0xD800
      __m128i zero = _mm_cmpeq_epi16(v, _mm_setzero_si128());
      if (_mm_movemask_epi8(_mm_or_si128(surrogate, zero)) != 0) break;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
      at += 16;
      out += 8;
    }
    if (at == size) break;
#endif
    if (size - at < 2) {
      outcome.Found = Fault::Incomplete;
      outcome.Byte = at;
      break;
    }
    char16_t unit = UnitAt(in + at, bigEndian);
    // A low surrogate with no high one before it is Invalid; a zero unit is Nul.
    if (unit == 0 || IsLow(unit)) {
      outcome.Found = unit == 0 ? Fault::Nul : Fault::Invalid;
      outcome.Byte = at;
      break;
    }
    if (IsHigh(unit)) {
      // A high surrogate needs the next unit; with only 2 or 3 bytes left the pair is cut, so the
      // fault is Incomplete.
      if (size - at < 4) {
        outcome.Found = Fault::Incomplete;
        outcome.Byte = at;
        break;
      }
      char16_t next = UnitAt(in + at + 2, bigEndian);
      if (!IsLow(next)) {
        outcome.Found = Fault::Invalid;
        // The fault is placed at the high surrogate's first byte, not at the unit that broke the
        // pair.
        outcome.Byte = at;
        break;
      }
      *out++ = unit;
      unit = next;
      at += 2;
    }
    *out++ = unit;
    at += 2;
  }
  outcome.Units = static_cast<std::size_t>(out - start);
  return outcome;
}

}  // namespace getcode::bytes
