#include "TextOutput.h"

#include <algorithm>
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

// Written through a pointer into room for the longest result, not appended
// unit by unit: whole files go through here.
std::string ToUtf8(std::u16string_view units) {
  std::string out(3 * units.size(), '\0');  // a pair: 4 bytes for 2 units
  char* at = out.data();
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t code = units[i];
    if (code < 0x80) {
      *at++ = static_cast<char>(code);
      continue;
    }
    if (IsHigh(units[i]) && i + 1 < units.size() && IsLow(units[i + 1])) {
      code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (IsHigh(units[i]) || IsLow(units[i])) {
      throw std::runtime_error("unpaired surrogate at unit " +
                               std::to_string(i));
    }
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

std::optional<std::size_t> FindUnpairedSurrogate(std::u16string_view units) {
  // Surrogates are rare: blocks without one are passed over by a test the
  // compiler can vectorise.
  constexpr std::size_t Block = 64;
  std::size_t i = 0;
  while (i < units.size()) {
    std::size_t end = std::min(units.size(), i + Block);
    bool found = false;
    for (std::size_t j = i; j < end; ++j)
      found |= (units[j] & 0xF800) == 0xD800;
    if (!found) {
      i = end;
      continue;
    }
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
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (char16_t unit : units) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

}  // namespace xml2code
