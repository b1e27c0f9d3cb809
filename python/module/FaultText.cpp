#include "FaultText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace getcode::python {
namespace {

// getcode.h: a report ends with the first 40 units of the fault's line.
constexpr std::size_t ReportedUnits = 40;
// As xml2code shows a line: at most this many units before the fault and in
// all.
constexpr std::size_t ShownBefore = 40;
constexpr std::size_t ShownUnits = 100;

bool IsHigh(char16_t unit) { return (unit & 0xFC00) == 0xD800; }
bool IsLow(char16_t unit) { return (unit & 0xFC00) == 0xDC00; }
bool EndsLine(char16_t unit) { return unit == u'\n' || unit == u'\r'; }

// Whether the unit at `i` belongs to a surrogate pair.
bool Paired(std::u16string_view text, std::size_t i) {
  if (IsHigh(text[i])) return i + 1 < text.size() && IsLow(text[i + 1]);
  if (IsLow(text[i])) return i > 0 && IsHigh(text[i - 1]);
  return false;
}

// "<U+XXXX>", as xml2code shows a C1 control: the width of the caret's
// room for such a unit.
constexpr std::size_t NamedWidth = 8;

void AppendNamed(std::u16string& out, char16_t unit) {
  const char* digits = "0123456789ABCDEF";
  out += u"<U+";
  for (int shift = 12; shift >= 0; shift -= 4)
    out += static_cast<char16_t>(digits[(unit >> shift) & 15]);
  out += u'>';
}

// How the unit at `i` is shown, and how many columns it takes.
std::size_t AppendVisible(std::u16string& out, std::u16string_view text,
                          std::size_t i) {
  char16_t unit = text[i];
  if (unit == u'\t') {
    out += unit;
    return 1;
  }
  if (unit < 0x20) {
    out += static_cast<char16_t>(0x2400 + unit);  // the Control Pictures
    return 1;
  }
  if (unit == 0x7F) {
    out += u'\u2421';
    return 1;
  }
  if ((unit >= 0x80 && unit < 0xA0) ||
      ((IsHigh(unit) || IsLow(unit)) && !Paired(text, i))) {
    AppendNamed(out, unit);
    return NamedWidth;
  }
  out += unit;
  return IsLow(unit) ? 0 : 1;  // its pair took the column
}

// Where to look for the first U+0000: every text is scanned, and few hold
// one, so whole blocks are passed over at once; the start of the first
// block that may hold one (or of the units left over).
std::size_t FirstBlockWithZero(std::u16string_view text) {
  std::size_t from = 0;
#if defined(__SSE2__)
  constexpr std::size_t Block = 32;
  const __m128i zero = _mm_setzero_si128();
  for (; text.size() - from >= Block; from += Block) {
    const auto* units = reinterpret_cast<const __m128i*>(text.data() + from);
    __m128i found = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi16(_mm_loadu_si128(units), zero),
                     _mm_cmpeq_epi16(_mm_loadu_si128(units + 1), zero)),
        _mm_or_si128(_mm_cmpeq_epi16(_mm_loadu_si128(units + 2), zero),
                     _mm_cmpeq_epi16(_mm_loadu_si128(units + 3), zero)));
    if (_mm_movemask_epi8(found) != 0) break;
  }
#else
  // A word has a zero unit exactly when some unit borrows from its top
  // bit, which no unit from 1 to 0x8000 does alone.
  constexpr std::uint64_t Ones = 0x0001000100010001u;
  constexpr std::uint64_t Tops = 0x8000800080008000u;
  for (; text.size() - from >= 4; from += 4) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + from, sizeof word);
    if (((word - Ones) & ~word & Tops) != 0) break;
  }
#endif
  return from;
}

}  // namespace

std::optional<GetCodeLocation> FindZeroUnit(std::u16string_view text) {
  std::size_t from = FirstBlockWithZero(text);
  std::size_t at = text.find(u'\0', from);
  if (at == std::u16string_view::npos) return std::nullopt;
  GetCodeLocation where{1, 1, at};
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < at; ++i) {
    if (!EndsLine(text[i])) continue;
    if (text[i] == u'\r' && i + 1 < at && text[i + 1] == u'\n') ++i;
    ++where.Line;
    lineStart = i + 1;
  }
  where.Column = at - lineStart + 1;
  return where;
}

std::u16string_view LineExcerpt(std::u16string_view text,
                                const GetCodeLocation& where) {
  if (where.Column == 0 || where.Column - 1 > where.Offset ||
      where.Offset > text.size())
    return {};
  std::u16string_view line = text.substr(where.Offset - (where.Column - 1));
  std::size_t size = 0;
  while (size < line.size() && size <= ReportedUnits && line[size] != u'\0' &&
         !EndsLine(line[size]))
    ++size;
  if (size > ReportedUnits) {
    size = ReportedUnits;
    if (IsHigh(line[size - 1]) && IsLow(line[size])) --size;
  }
  return line.substr(0, size);
}

std::u16string PointAt(std::u16string_view text, const GetCodeLocation& where) {
  std::size_t at = where.Offset;
  if (at > text.size() || where.Column == 0 || where.Column - 1 > at) return {};
  std::size_t lineStart = at - (where.Column - 1);
  std::size_t lineEnd = at;
  while (lineEnd < text.size() && !EndsLine(text[lineEnd])) ++lineEnd;
  std::size_t from = at - lineStart > ShownBefore ? at - ShownBefore : lineStart;
  if (from > lineStart && IsLow(text[from]) && Paired(text, from)) --from;
  std::size_t to = std::min(lineEnd, from + ShownUnits);
  if (to < lineEnd && IsLow(text[to]) && Paired(text, to)) ++to;

  std::u16string line = u"    ";
  std::u16string caret = u"    ";
  if (from > lineStart) {
    line += u"...";
    caret += u"   ";
  }
  for (std::size_t i = from; i < to; ++i) {
    std::size_t width = AppendVisible(line, text, i);
    if (i < at) caret.append(width, text[i] == u'\t' ? u'\t' : u' ');
  }
  if (to < lineEnd) line += u"...";
  return line + u"\n" + caret + u"^";
}

}  // namespace getcode::python
