#include "HashSalt.h"

#include <cstddef>
#include <random>

namespace getcode {
namespace {

unsigned long Draw() noexcept {
  try {
    std::random_device source;
    unsigned long salt = 0;
    // random_device gives 32 bits at a time; unsigned long may hold 64.
    for (std::size_t bits = 0; bits < sizeof salt * 8; bits += 32)
      salt = salt << 16 << 16 ^ source();
    return salt;
  } catch (...) {
    return 0;
  }
}

}  // namespace

unsigned long HashSalt() noexcept {
  static const unsigned long salt = Draw();  // thread-safe, once
  return salt;
}

}  // namespace getcode
