#include "Printable.h"

#include <cstdio>

namespace getcode::test {

std::string Printable(std::u16string_view text) {
  std::string out;
  for (char16_t unit : text) {
    if (unit >= 0x20 && unit < 0x7F) {
      out += static_cast<char>(unit);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", unsigned(unit));
      out += escaped;
    }
  }
  return out;
}

}  // namespace getcode::test
