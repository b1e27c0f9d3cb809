#include "StrBuilder.h"

#include <cstring>
#include <new>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace getcode::python {
namespace {

bool IsHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Pages of their own, so that freeing a block gives its memory back to the
// system at once, whatever the allocator keeps.
unsigned char* MapBlock(std::size_t bytes) {
#if defined(_WIN32)
  void* block =
      VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!block) throw std::bad_alloc();
#else
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
#endif
  return static_cast<unsigned char*>(block);
}

void UnmapBlock(unsigned char* block, std::size_t bytes) noexcept {
#if defined(_WIN32)
  (void)bytes;
  VirtualFree(block, 0, MEM_RELEASE);
#else
  munmap(block, bytes);
#endif
}

Py_UCS4 Read(const unsigned char* block, std::size_t width, std::size_t i) {
  if (width == 1) return block[i];
  if (width == 2) return reinterpret_cast<const Py_UCS2*>(block)[i];
  return reinterpret_cast<const Py_UCS4*>(block)[i];
}

void Write(unsigned char* block, std::size_t width, std::size_t i, Py_UCS4 c) {
  if (width == 1)
    block[i] = static_cast<unsigned char>(c);
  else if (width == 2)
    reinterpret_cast<Py_UCS2*>(block)[i] = static_cast<Py_UCS2>(c);
  else
    reinterpret_cast<Py_UCS4*>(block)[i] = c;
}

}  // namespace

StrBuilder::~StrBuilder() { Clear(); }

void StrBuilder::Clear() noexcept {
  for (unsigned char* block : Blocks) UnmapBlock(block, BlockChars * Width);
  Blocks.clear();
  Length = 0;
  Width = 1;
  Largest = 0;
  PendingHigh = 0;
}

// Every block again at `width` bytes a character, one at a time.
void StrBuilder::Widen(std::size_t width) {
  for (unsigned char*& block : Blocks) {
    unsigned char* wider = MapBlock(BlockChars * width);
    for (std::size_t i = 0; i < BlockChars; ++i)
      Write(wider, width, i, Read(block, Width, i));
    UnmapBlock(block, BlockChars * Width);
    block = wider;
  }
  Width = width;
}

void StrBuilder::Put(Py_UCS4 c) {
  std::size_t width = c < 0x100 ? 1 : c < 0x10000 ? 2 : 4;
  if (width > Width) Widen(width);
  if (Length == Blocks.size() * BlockChars) {
    Blocks.reserve(Blocks.size() + 1);
    Blocks.push_back(MapBlock(BlockChars * Width));
  }
  Write(Blocks.back(), Width, Length % BlockChars, c);
  ++Length;
  if (c > Largest) Largest = c;
}

void StrBuilder::Append(std::u16string_view units) {
  std::size_t i = 0;
  if (PendingHigh != 0 && !units.empty()) {
    char16_t high = PendingHigh;
    PendingHigh = 0;
    if (IsLow(units[0])) {
      Put(0x10000 + ((high - 0xD800u) << 10) + (units[0] - 0xDC00u));
      i = 1;
    } else {
      Put(high);
    }
  }
  for (; i < units.size(); ++i) {
    char16_t unit = units[i];
    // The common case, one byte a character with room in the last block,
    // without a call.
    if (Width == 1 && unit < 0x100 && Length % BlockChars != 0) {
      Blocks.back()[Length % BlockChars] = static_cast<unsigned char>(unit);
      ++Length;
      if (unit > Largest) Largest = unit;
      continue;
    }
    if (IsHigh(unit)) {
      if (i + 1 == units.size()) {
        PendingHigh = unit;
        break;
      }
      if (IsLow(units[i + 1])) {
        Put(0x10000 + ((unit - 0xD800u) << 10) + (units[++i] - 0xDC00u));
        continue;
      }
    }
    Put(unit);
  }
}

PyObject* StrBuilder::Make() {
  if (PendingHigh != 0) {
    char16_t high = PendingHigh;
    PendingHigh = 0;
    try {
      Put(high);
    } catch (const std::bad_alloc&) {
      return PyErr_NoMemory();
    }
  }
  PyObject* text = PyUnicode_New(static_cast<Py_ssize_t>(Length), Largest);
  if (!text) return nullptr;
  // The str's pages become resident as they are written, and each block
  // goes once copied: never both whole at once. Its kind is Width: the
  // largest character decided both.
  auto* out = static_cast<unsigned char*>(PyUnicode_DATA(text));
  for (std::size_t b = 0; b < Blocks.size(); ++b) {
    std::size_t first = b * BlockChars;
    std::size_t count = Length - first < BlockChars ? Length - first : BlockChars;
    std::memcpy(out + first * Width, Blocks[b], count * Width);
    UnmapBlock(Blocks[b], BlockChars * Width);
    Blocks[b] = nullptr;
  }
  Blocks.clear();
  Length = 0;
  Width = 1;
  Largest = 0;
  return text;
}

}  // namespace getcode::python
