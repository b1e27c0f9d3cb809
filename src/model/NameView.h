#pragma once

#include <cstddef>
#include <string_view>

namespace getcode {

constexpr std::size_t NoColon = static_cast<std::size_t>(-1);

// A name as written, and where its first colon is (NoColon: none).
struct NameView {
  std::u16string_view Units;
  std::size_t Colon = NoColon;

  std::u16string_view Prefix() const { return Units.substr(0, Colon); }
};

}  // namespace getcode
