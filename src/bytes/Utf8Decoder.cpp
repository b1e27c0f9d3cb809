#include "Utf8Decoder.h"

#include "ByteVectors.h"

namespace getcode::bytes {
namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// How many bytes a sequence with this first byte has; 0 for a byte that
// starts none. The old forms of five and six bytes (F8 to FD) count as the
// system's converter counts them, so that one cut by the end is incomplete
// there too; whole, they are invalid, as everything past U+10FFFF is.
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  if ((lead & 0xFC) == 0xF8) return 5;
  if ((lead & 0xFE) == 0xFC) return 6;
  return 0;
}

// Reads one sequence of two to four bytes at `in`, `left` bytes being there;
// writes its units and says how many bytes it took, or 0 for a fault (kind
// in `fault`).
std::size_t ReadSequence(const unsigned char* in, std::size_t left,
                         char16_t*& out, Fault& fault) {
  unsigned char lead = in[0];
  std::size_t length = SequenceLength(lead);
  fault = Fault::Invalid;
  if (length == 0) return 0;
  if (left < length) {
    for (std::size_t i = 1; i < left; ++i)
      if (!IsContinuation(in[i])) return 0;
    fault = Fault::Incomplete;
    return 0;
  }
  if (length > 4) return 0;
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (!IsContinuation(in[i])) return 0;
    code = code << 6 | (in[i] & 0x3F);
  }
  if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
      (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
    return 0;
  if (code < 0x10000) {
    *out++ = static_cast<char16_t>(code);
  } else {
    code -= 0x10000;
    *out++ = static_cast<char16_t>(0xD800 | code >> 10);
    *out++ = static_cast<char16_t>(0xDC00 | (code & 0x3FF));
  }
  fault = Fault::None;
  return length;
}

}  // namespace

DecodeOutcome DecodeUtf8(const unsigned char* in, std::size_t size,
                         char16_t* out) noexcept {
  char16_t* const start = out;
  std::size_t at = 0;
  DecodeOutcome outcome;
  while (at < size) {
#if defined(GETCODE_BYTES_SSE2)
    // ASCII runs, which make most of a document, sixteen bytes at a time:
    // widened and stored whole, then counted up to the first byte that is
    // not ASCII or is zero. Units never outrun bytes, so the room is there.
    const __m128i zero = _mm_setzero_si128();
    while (size - at >= 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
      unsigned stop = static_cast<unsigned>(
          _mm_movemask_epi8(v) | _mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                       _mm_unpacklo_epi8(v, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8),
                       _mm_unpackhi_epi8(v, zero));
      if (stop == 0) {
        at += 16;
        out += 16;
        continue;
      }
      unsigned plain = static_cast<unsigned>(__builtin_ctz(stop));
      at += plain;
      out += plain;
      break;
    }
    if (at == size) break;
#endif
    unsigned char byte = in[at];
    if (byte != 0 && byte < 0x80) {
      *out++ = byte;
      ++at;
      continue;
    }
    Fault fault = Fault::Nul;
    std::size_t taken =
        byte == 0 ? 0 : ReadSequence(in + at, size - at, out, fault);
    if (taken == 0) {
      outcome.Found = fault;
      outcome.Byte = at;
      break;
    }
    at += taken;
  }
  outcome.Units = static_cast<std::size_t>(out - start);
  return outcome;
}

}  // namespace getcode::bytes
