#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace getcode::fast {

// Copies of the names of open elements whose text has gone, as a document
// read a part at a time keeps them: a stack, since elements close innermost
// first, in blocks that never move and are used again, so that a deep
// document costs no allocation a name.
class NameHomes {
 public:
  // A copy of `length` units at `name`, for the element at `level`, which
  // lies deeper than every element kept.
  const char16_t* Push(std::size_t level, const char16_t* name,
                       std::size_t length) {
    if (Blocks.empty() || Blocks[Top].Size - Blocks[Top].Used < length) Grow(length);
    Block& block = Blocks[Top];
    char16_t* home = block.Units.get() + block.Used;
    std::copy_n(name, length, home);
    block.Used += length;
    Homes.push_back({level, home, length, Top});
    return home;
  }

  bool Empty() const { return Homes.empty(); }
  std::size_t InnermostLevel() const { return Homes.back().Level; }
  const char16_t* Innermost() const { return Homes.back().Start; }

  // Frees the innermost copy.
  void Pop() {
    const Home& home = Homes.back();
    Blocks[home.Block].Used -= home.Length;
    Top = home.Block;
    Homes.pop_back();
  }

 private:
  static constexpr std::size_t BlockUnits = 16 * 1024;

  struct Block {
    std::unique_ptr<char16_t[]> Units;
    std::size_t Size = 0;
    std::size_t Used = 0;
  };
  struct Home {
    std::size_t Level;
    const char16_t* Start;
    std::size_t Length;
    std::size_t Block;
  };

  // Moves on to a block with room for `length` more units: the next one
  // kept, when large enough, or a new one.
  void Grow(std::size_t length) {
    std::size_t next = Blocks.empty() ? 0 : Top + 1;
    if (next < Blocks.size() && Blocks[next].Size >= length) {
      Blocks[next].Used = 0;
    } else {
      Block block;
      block.Size = std::max(BlockUnits, length);
      block.Units = std::make_unique<char16_t[]>(block.Size);
      if (next < Blocks.size())
        Blocks[next] = std::move(block);
      else
        Blocks.push_back(std::move(block));
    }
    Top = next;
  }

  std::vector<Block> Blocks;
  std::size_t Top = 0;  // the block the innermost copy is in
  std::vector<Home> Homes;
};

}  // namespace getcode::fast
