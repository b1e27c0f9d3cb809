/*
 * Builds length-prefixed UTF-16 fields in a caller-owned string. BeginField reserves a six-digit
 * zero prefix and marks where the units start, AppendUtf8 adds decoded text, and EndField writes
 * the unit count into that prefix. FieldStart is a single member, so fields cannot nest: each
 * BeginField must be closed by EndField before the next one starts.
 */
#include "CodeStream.h"

#include <algorithm>

namespace getcode::bench {
namespace {

constexpr std::size_t PrefixDigits = 6;

}  // namespace

void CodeStream::BeginField() {
  Out.append(PrefixDigits, u'0');
  FieldStart = Out.size();
}

void CodeStream::AppendUtf8(std::string_view utf8) {
  // The parsers hand out well-formed UTF-8, so no validation is needed.
  const auto* byte = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* end = byte + utf8.size();
  while (byte < end) {
    char32_t c = *byte;
    if (c < 0x80) {
      ++byte;
    } else if (c < 0xE0) {
      c = (c & 0x1F) << 6 | (byte[1] & 0x3F);
      byte += 2;
    } else if (c < 0xF0) {
      c = (c & 0x0F) << 12 | (byte[1] & 0x3F) << 6 | (byte[2] & 0x3F);
      byte += 3;
    } else {
      c = (c & 0x07) << 18 | (byte[1] & 0x3F) << 12 | (byte[2] & 0x3F) << 6 |
          (byte[3] & 0x3F);
      byte += 4;
    }
    // A code point above U+FFFF becomes a surrogate pair. For example, U+1F600 minus 0x10000 is
    // 0xF600, which gives 0xD83D and then 0xDE00.
    if (c < 0x10000) {
      Out.push_back(static_cast<char16_t>(c));
    } else {
      c -= 0x10000;
      Out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      Out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
  }
}

void CodeStream::EndField() {
  // The length counts UTF-16 units, not UTF-8 bytes.
  std::size_t length = Out.size() - FieldStart;
  std::size_t digits = 1;
  for (std::size_t rest = length; rest >= 10; rest /= 10) ++digits;
  // Lengths of a million units or more need more than the reserved digits.
  if (digits > PrefixDigits) {
    // A length of 1234567 has seven digits, so one extra '0' goes in front of the prefix and
    // FieldStart moves right by one.
    Out.insert(FieldStart - PrefixDigits, digits - PrefixDigits, u'0');
    FieldStart += digits - PrefixDigits;
  }
  // Digits are written right to left ending at FieldStart. A length of 42 leaves 000042, and a
  // length of zero writes nothing.
  std::size_t position = FieldStart;
  for (std::size_t rest = length; rest != 0; rest /= 10)
    Out[--position] = static_cast<char16_t>(u'0' + rest % 10);
}

// An empty string counts as blank, so callers test for emptiness first.
bool IsBlank(std::string_view utf8) {
  return std::all_of(utf8.begin(), utf8.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
  });
}

}  // namespace getcode::bench
