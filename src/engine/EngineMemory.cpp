#include "EngineMemory.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace getcode {
namespace {

// Each block starts with its size, for realloc; the header keeps the block
// as aligned as operator new made it.
constexpr std::size_t Header = alignof(std::max_align_t);
static_assert(Header >= sizeof(std::size_t));

unsigned char* BlockOf(void* memory) noexcept {
  return static_cast<unsigned char*>(memory) - Header;
}

void* Allocate(std::size_t size) noexcept {
  if (size > SIZE_MAX - Header) return nullptr;
  try {
    auto* block = static_cast<unsigned char*>(::operator new(size + Header));
    std::memcpy(block, &size, sizeof size);
    return block + Header;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void Free(void* memory) noexcept {
  if (memory) ::operator delete(BlockOf(memory));
}

void* Reallocate(void* memory, std::size_t size) noexcept {
  if (!memory) return Allocate(size);
  std::size_t old;
  std::memcpy(&old, BlockOf(memory), sizeof old);
  void* moved = Allocate(size);
  if (!moved) return nullptr;  // the old block stays the engine's
  std::memcpy(moved, memory, std::min(old, size));
  Free(memory);
  return moved;
}

}  // namespace

const XML_Memory_Handling_Suite EngineMemory = {Allocate, Reallocate, Free};

}  // namespace getcode
