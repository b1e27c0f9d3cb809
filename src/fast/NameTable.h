#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>
#include <vector>

namespace getcode::fast {

// A hash of a name keyed by the engine's salt (HashKey), so that a document
// cannot choose names that pile into one slot, nor make a lookup compare
// more than the name itself: what names share costs nothing.
inline std::uint64_t KeyedHash(std::u16string_view name, std::uint64_t key) {
  std::uint64_t hash = key ^ (name.size() * 0x9E3779B97F4A7C15ull);
  for (char16_t unit : name) {
    hash = (hash ^ unit) * 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 29;
  }
  hash ^= hash >> 32;
  hash *= 0xC4CEB9FE1A85EC53ull;
  return hash ^ hash >> 29;
}

std::uint64_t HashKey() noexcept;

// Indices of named items by the keyed hash of their names: open addressing,
// at most half full. The items and their names stay with the owner, which
// tells whether an index holds the name sought.
class NameTable {
 public:
  static constexpr std::size_t None = static_cast<std::size_t>(-1);

  // The index with `hash` that `holds` accepts, or None.
  template <class Holds>
  std::size_t Find(std::uint64_t hash, Holds holds) const {
    if (Slots.empty()) return None;
    const std::size_t mask = Slots.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(hash) & mask;;
         at = (at + 1) & mask) {
      const Slot& slot = Slots[at];
      if (slot.Index == None) return None;
      if (slot.Hash == hash && holds(slot.Index)) return slot.Index;
    }
  }

  void Add(std::uint64_t hash, std::size_t index) {
    if (Count >= Slots.size() / 2) Grow();
    Place(hash, index);
    ++Count;
  }

 private:
  struct Slot {
    std::uint64_t Hash = 0;
    std::size_t Index = None;
  };

  void Place(std::uint64_t hash, std::size_t index) {
    const std::size_t mask = Slots.size() - 1;
    std::size_t at = static_cast<std::size_t>(hash) & mask;
    while (Slots[at].Index != None) at = (at + 1) & mask;
    Slots[at] = {hash, index};
  }

  void Grow() {
    const std::size_t size = Slots.empty() ? 16 : Slots.size();
    if (size > SIZE_MAX / 2 / sizeof(Slot)) throw std::bad_alloc();
    std::vector<Slot> old(2 * size);
    old.swap(Slots);
    for (const Slot& slot : old)
      if (slot.Index != None) Place(slot.Hash, slot.Index);
  }

  std::vector<Slot> Slots;
  std::size_t Count = 0;
};

}  // namespace getcode::fast
