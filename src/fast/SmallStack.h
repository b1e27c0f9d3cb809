#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace getcode::fast {

// A stack that lives inside the converter until it outgrows it: most
// documents need no allocation for their open elements and declarations.
template <class Item, std::size_t Inline>
class SmallStack {
 public:
  SmallStack() = default;
  SmallStack(const SmallStack&) = delete;
  SmallStack& operator=(const SmallStack&) = delete;

  std::size_t Size() const { return Count; }
  bool Empty() const { return Count == 0; }
  Item& Back() { return Items[Count - 1]; }
  const Item* begin() const { return Items; }
  const Item* end() const { return Items + Count; }

  void Push(const Item& item) {
    if (Count == Room) Grow();
    Items[Count++] = item;
  }
  void Pop() { --Count; }
  void Clear() { Count = 0; }
  void Shrink(std::size_t size) { Count = size; }

 private:
  void Grow() {
    std::vector<Item> larger(2 * Room);
    std::copy(Items, Items + Count, larger.begin());
    Spilled.swap(larger);
    Items = Spilled.data();
    Room = Spilled.size();
  }

  std::array<Item, Inline> Local;
  std::vector<Item> Spilled;
  Item* Items = Local.data();
  std::size_t Count = 0;
  std::size_t Room = Inline;
};

}  // namespace getcode::fast
