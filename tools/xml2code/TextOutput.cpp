/*
 * Converts UTF-16 units to UTF-8, to a visible UTF-8 form or to UTF-16LE bytes, and finds the
 * first unpaired surrogate. The UTF-8 paths join each high surrogate with the low one after it and
 * throw std::runtime_error at a lone surrogate. The forms that take a pointer write into room the
 * caller sized with MostUtf8Bytes, or with twice the units; the string forms make such room
 * themselves. With SSE2, runs of eight ASCII units are copied at once, and 64-unit blocks without
 * any surrogate are skipped.
 */
#include "TextOutput.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#define XML2CODE_SSE2 1
#endif

namespace xml2code {
namespace {

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool IsHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

template <class Show>
std::string Encode(std::u16string_view units, Show show) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    char16_t unit = units[i];
    // The code point is 0x10000, plus the high unit's low 10 bits shifted up by 10, plus the low
    // unit's low 10 bits: D83D DE00 gives 0x1F600.
    if (IsHigh(unit) && i + 1 < units.size() && IsLow(units[i + 1])) {
      AppendUtf8(out,
                 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (IsHigh(unit) || IsLow(unit)) {
      throw std::runtime_error("unpaired surrogate at unit " +
                               std::to_string(i));
    } else {
      show(out, unit);
    }
  }
  return out;
}

}  // namespace

std::string ToUtf8(std::u16string_view units) {
  // Three bytes per unit is enough: a single BMP unit takes at most three, and a pair of two units
  // takes four.
  std::string out(MostUtf8Bytes(units.size()), '\0');
  out.resize(ToUtf8(units, out.data()));
  return out;
}

// Written through a pointer into room for the longest result, not appended
// unit by unit: whole files go through here. ASCII, most of any stream,
// goes eight units at a time.
std::size_t ToUtf8(std::u16string_view units, char* out) {
  char* at = out;
  std::size_t i = 0;
  while (i < units.size()) {
#if defined(XML2CODE_SSE2)
    // ANDing each unit with 0xFF80 leaves zero only for ASCII; when all eight compare equal the
    // mask is 0xFFFF and the units are packed to bytes, otherwise the scalar path below takes the
    // next unit.
    while (units.size() - i >= 8) {
      __m128i v =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(units.data() + i));
      // Units above 0x7F have a bit set beyond the low seven.
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(
              _mm_and_si128(v, _mm_set1_epi16(-0x80)), _mm_setzero_si128())) !=
          0xFFFF)
        break;
      _mm_storel_epi64(reinterpret_cast<__m128i*>(at), _mm_packus_epi16(v, v));
      at += 8;
      i += 8;
    }
    if (i == units.size()) break;
#endif
    char32_t code = units[i];
    if (code < 0x80) {
      *at++ = static_cast<char>(code);
      ++i;
      continue;
    }
    if (IsHigh(units[i]) && i + 1 < units.size() && IsLow(units[i + 1])) {
      code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (IsHigh(units[i]) || IsLow(units[i])) {
      throw std::runtime_error("unpaired surrogate at unit " +
                               std::to_string(i));
    }
    ++i;
    // The branches write the leading bytes, and the shared line after them writes the last
    // continuation byte: 0x1F600 becomes F0 9F 98 80.
    if (code < 0x800) {
      *at++ = static_cast<char>(0xC0 | code >> 6);
    } else if (code < 0x10000) {
      *at++ = static_cast<char>(0xE0 | code >> 12);
      *at++ = static_cast<char>(0x80 | (code >> 6 & 0x3F));
    } else {
      *at++ = static_cast<char>(0xF0 | code >> 18);
      *at++ = static_cast<char>(0x80 | (code >> 12 & 0x3F));
      *at++ = static_cast<char>(0x80 | (code >> 6 & 0x3F));
    }
    *at++ = static_cast<char>(0x80 | (code & 0x3F));
  }
  return static_cast<std::size_t>(at - out);
}

std::string ToVisibleUtf8(std::u16string_view units) {
  return Encode(units, [](std::string& out, char16_t unit) {
    // Controls below 0x20 map to U+2400 plus the unit, so LF (0x0A) becomes U+240A; DEL becomes
    // U+2421; C1 controls 0x80 to 0x9F are spelled out, 0x85 as <U+0085>.
    if (unit < 0x20)
      AppendUtf8(out, 0x2400 + unit);  // the Control Pictures block
    else if (unit == 0x7F)
      AppendUtf8(out, 0x2421);
    else if (unit >= 0x80 && unit < 0xA0)
      out += "<U+00" + std::string{"0123456789ABCDEF"[unit >> 4]} +
             "0123456789ABCDEF"[unit & 15] + ">";
    else
      AppendUtf8(out, unit);
  });
}

std::optional<std::size_t> FindUnpairedSurrogate(std::u16string_view units) {
  // Surrogates are rare: blocks without one are passed over, eight units at
  // a time where SSE2 is there.
  constexpr std::size_t Block = 64;
  std::size_t i = 0;
  while (i < units.size()) {
    // Only a full 64-unit block takes the SSE2 test; a shorter tail is checked unit by unit.
    std::size_t end = std::min(units.size(), i + Block);
    bool found = false;
#if defined(XML2CODE_SSE2)
    if (end - i == Block) {
      __m128i any = _mm_setzero_si128();
      for (std::size_t j = i; j < end; j += 8) {
        __m128i v =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(units.data() + j));
        any = _mm_or_si128(
            any, _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(-0x800)),
                                 _mm_set1_epi16(-0x2800)));  // 0xF800, 0xD800
      }
      found = _mm_movemask_epi8(any) != 0;
    } else
#endif
      for (std::size_t j = i; j < end; ++j)
        found |= (units[j] & 0xF800) == 0xD800;
    if (!found) {
      i = end;
      continue;
    }
    // A pair may straddle the block's end, since the look-ahead checks the whole view, which
    // leaves i one past end; the next block then starts after the low unit.
    while (i < end) {
      if (IsHigh(units[i]) && i + 1 < units.size() && IsLow(units[i + 1]))
        i += 2;
      else if (IsHigh(units[i]) || IsLow(units[i]))
        return i;
      else
        ++i;
    }
  }
  return std::nullopt;
}

std::string ToUtf16LeBytes(std::u16string_view units) {
  std::string bytes(units.size() * 2, '\0');
  ToUtf16LeBytes(units, bytes.data());
  return bytes;
}

std::size_t ToUtf16LeBytes(std::u16string_view units, char* out) {
  // On a little-endian machine the units in memory already are UTF-16LE bytes.
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, units.data(), units.size() * 2);
  } else {
    for (std::size_t i = 0; i < units.size(); ++i) {
      out[2 * i] = static_cast<char>(units[i] & 0xFF);
      out[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
  }
  return units.size() * 2;
}

}  // namespace xml2code
