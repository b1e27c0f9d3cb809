#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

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
  // The item past the last, made in place rather than built elsewhere and
  // copied in; it counts once Commit() is called, and the next call to
  // Next() makes it again.
  Item& Next() {
    if (Count == Room) Grow();
    return *std::construct_at(Items + Count);
  }
  void Commit() { ++Count; }
  void Append(const Item* items, std::size_t count) {
    Reserve(count);
    std::copy(items, items + count, Items + Count);
    Count += count;
  }
  // Room for `more` items past the last, so that they go in without moving
  // the others.
  void Reserve(std::size_t more) {
    if (more > SIZE_MAX - Count) throw std::bad_alloc();
    while (Room - Count < more) Grow();
  }
  void Pop() { --Count; }
  void Clear() { Count = 0; }
  void Shrink(std::size_t size) { Count = size; }

 private:
  // Items are left uninitialised here too: only those below Count are read,
  // and being trivially copyable they come to life as they are copied in.
  void Grow() {
    static_assert(alignof(Item) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    if (Room > SIZE_MAX / 2 / sizeof(Item)) throw std::bad_alloc();
    Spilled larger(static_cast<Item*>(::operator new(2 * Room * sizeof(Item))));
    std::copy(Items, Items + Count, larger.get());
    Heap = std::move(larger);
    Items = Heap.get();
    Room *= 2;
  }

  struct Release {
    void operator()(Item* items) const noexcept { ::operator delete(items); }
  };
  using Spilled = std::unique_ptr<Item, Release>;

  // Left uninitialised: constructing every item up front would cost a small
  // document more than converting it.
  union Storage {
    Storage() {}
    Item Items[Inline];
  } Local;
  static_assert(std::is_trivially_copyable_v<Item> &&
                std::is_trivially_destructible_v<Item>);
  Spilled Heap;
  Item* Items = Local.Items;
  std::size_t Count = 0;
  std::size_t Room = Inline;
};

}  // namespace getcode
