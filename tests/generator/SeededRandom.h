#pragma once

#include <cstddef>
#include <cstdint>

namespace getcode::test {

// SplitMix64: the same numbers from the same seed with every compiler and
// standard library, which the standard's distributions do not promise, so a
// seed printed by one run remakes its documents anywhere.
class SeededRandom {
 public:
  explicit SeededRandom(std::uint64_t seed) : State(seed) {}

  std::uint64_t Next() {
    std::uint64_t z = (State += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }

  // A number from 0 to n - 1; n must not be 0.
  std::size_t Below(std::size_t n) {
    return static_cast<std::size_t>(Next() % n);
  }

  bool Percent(unsigned percent) { return Below(100) < percent; }

  template <class Item, std::size_t N>
  const Item& Pick(const Item (&items)[N]) {
    return items[Below(N)];
  }

 private:
  std::uint64_t State;
};

}  // namespace getcode::test
