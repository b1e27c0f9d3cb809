#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

namespace getcode {

// A stack that lives inside its owner until it outgrows it: most documents
// need no allocation for their open elements, declarations and attributes.
template <class Item, std::size_t Inline>
class SmallStack {
 public:
  SmallStack() = default;
  SmallStack(const SmallStack&) = delete;
  SmallStack& operator=(const SmallStack&) = delete;

  std::size_t Size() const { return Count; }
  bool Empty() const { return Count == 0; }
  Item& Back() { return Items[Count - 1]; }
  const Item& Back() const { return Items[Count - 1]; }
  Item& operator[](std::size_t index) { return Items[index]; }
  const Item& operator[](std::size_t index) const { return Items[index]; }
  Item* begin() { return Items; }
  Item* end() { return Items + Count; }
  const Item* begin() const { return Items; }
  const Item* end() const { return Items + Count; }

  void Push(const Item& item) {
    if (Count == Room) Grow();
    std::construct_at(Items + Count++, item);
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

  // Left uninitialised: constructing every item up front would cost a small
  // document more than converting it.
  union Storage {
    Storage() {}
    Item Items[Inline];
  } Local;
  static_assert(std::is_trivially_copyable_v<Item> &&
                std::is_trivially_destructible_v<Item>);
  std::vector<Item> Spilled;
  Item* Items = Local.Items;
  std::size_t Count = 0;
  std::size_t Room = Inline;
};

}  // namespace getcode
