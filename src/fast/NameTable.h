#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>
#include <memory>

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
// tells whether an index holds the name sought. A subset declares a few
// names as a rule: their slots live inside the table, and only more of them
// cost an allocation.
class NameTable {
 public:
  static constexpr std::size_t None = static_cast<std::size_t>(-1);

  NameTable() = default;
  NameTable(const NameTable&) = delete;
  NameTable& operator=(const NameTable&) = delete;

  // The index with `hash` that `holds` accepts, or None.
  template <class Holds>
  std::size_t Find(std::uint64_t hash, Holds holds) const {
    if (Count == 0) return None;  // the inline slots may not be made yet
    const std::size_t mask = Size - 1;
    for (std::size_t at = static_cast<std::size_t>(hash) & mask;;
         at = (at + 1) & mask) {
      const Slot& slot = Slots[at];
      if (slot.Index == None) return None;
      if (slot.Hash == hash && holds(slot.Index)) return slot.Index;
    }
  }

  void Add(std::uint64_t hash, std::size_t index) {
    if (Count == 0 && Slots == Unmade.Slots)
      for (Slot& slot : Unmade.Slots) slot = Slot{};
    if (Count >= Size / 2) Grow();
    Place(hash, index);
    ++Count;
  }

 private:
  struct Slot {
    std::uint64_t Hash = 0;
    std::size_t Index = None;
  };
  static constexpr std::size_t InlineSlots = 16;

  void Place(std::uint64_t hash, std::size_t index) {
    const std::size_t mask = Size - 1;
    std::size_t at = static_cast<std::size_t>(hash) & mask;
    while (Slots[at].Index != None) at = (at + 1) & mask;
    Slots[at] = {hash, index};
  }

  void Grow() {
    if (Size > SIZE_MAX / 2 / sizeof(Slot)) throw std::bad_alloc();
    auto larger = std::make_unique<Slot[]>(2 * Size);
    Slot* old = Slots;
    const std::size_t oldSize = Size;
    Slots = larger.get();
    Size *= 2;
    for (std::size_t i = 0; i < oldSize; ++i)
      if (old[i].Index != None) Place(old[i].Hash, old[i].Index);
    Heap = std::move(larger);  // frees the old slots, unless they were inline
  }

  // Made empty by the first Add: a table nothing is added to, as most of a
  // subset's are, costs nothing to make.
  union InlineStorage {
    InlineStorage() {}
    Slot Slots[InlineSlots];
  } Unmade;
  std::unique_ptr<Slot[]> Heap;
  Slot* Slots = Unmade.Slots;
  std::size_t Size = InlineSlots;
  std::size_t Count = 0;
};

}  // namespace getcode::fast
