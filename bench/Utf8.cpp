/*
 * Converts UTF-16 to UTF-8 in a single pass, writing into a string sized in advance and then
 * trimming it to the bytes written.
 */
#include "Utf8.h"

namespace getcode::bench {

std::string ToUtf8(std::u16string_view units) {
  // Three bytes per unit is always enough: a BMP unit takes at most three, and a surrogate pair
  // takes four for its two units.
  std::string out(3 * units.size(), '\0');
  char* at = out.data();
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t code = units[i];
    if (code < 0x80) {
      *at++ = static_cast<char>(code);
      continue;
    }
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < units.size())
      code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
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
  out.resize(static_cast<std::size_t>(at - out.data()));
  return out;
}

}  // namespace getcode::bench
