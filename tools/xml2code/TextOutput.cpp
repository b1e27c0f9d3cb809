#include "TextOutput.h"

#include <stdexcept>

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
  return Encode(units,
                [](std::string& out, char16_t unit) { AppendUtf8(out, unit); });
}

std::string ToVisibleUtf8(std::u16string_view units) {
  return Encode(units, [](std::string& out, char16_t unit) {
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

std::string ToUtf16LeBytes(std::u16string_view units) {
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (char16_t unit : units) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

}  // namespace xml2code
