/*
 * Turns pieces of UTF-16 units into UTF-8 or UTF-16LE bytes in one fixed buffer, handed to the
 * sink only when the next chunk might not fit, or at Finish. Take holds back a trailing high
 * surrogate so that a pair split across pieces is converted whole. Convert cuts long pieces into
 * chunks of at most 65536 units. Finish must come last: a high surrogate still held there is
 * reported as unpaired.
 */
#include "PieceWriter.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace xml2code {
namespace {

// Units converted at a time, and the buffer that holds several of them.
constexpr std::size_t ChunkUnits = std::size_t{1} << 16;
constexpr std::size_t BufferBytes = std::size_t{1} << 20;
// The buffer must hold one chunk's worst case in either form: 3 × 65536 = 196608 bytes of UTF-8,
// or 131072 of UTF-16LE.
static_assert(BufferBytes >= MostUtf8Bytes(ChunkUnits) &&
              BufferBytes >= 2 * ChunkUnits);

bool IsHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

std::runtime_error Unpaired(std::uint64_t unit) {
  return std::runtime_error("the library wrote an unpaired surrogate at unit " +
                            std::to_string(unit));
}

}  // namespace

PieceWriter::PieceWriter(bool utf16, const Sink& write)
    : Utf16(utf16),
      Write(write),
      Buffer(std::make_unique_for_overwrite<char[]>(BufferBytes)) {}

void PieceWriter::Flush() {
  if (Used == 0) return;
  Write(std::string_view(Buffer.get(), Used));
  Written += Used;
  Used = 0;
}

// `units` holds no pair cut at its end.
void PieceWriter::Convert(std::u16string_view units) {
  while (!units.empty()) {
    std::size_t size = std::min(ChunkUnits, units.size());
    // A chunk never ends on a high surrogate while units remain, so a pair is never split between
    // two chunks.
    if (size < units.size() && IsHigh(units[size - 1])) --size;
    std::u16string_view chunk = units.substr(0, size);
    std::size_t most = Utf16 ? 2 * size : MostUtf8Bytes(size);
    // The buffer is flushed when the room left is under the chunk's worst case: with 900000 bytes
    // used, 148576 remain, fewer than 196608, so UTF-8 output flushes first.
    if (BufferBytes - Used < most) Flush();
    char* at = Buffer.get() + Used;
    if (Utf16) {
      Used += ToUtf16LeBytes(chunk, at);
    } else {
      if (auto unit = FindUnpairedSurrogate(chunk))
        throw Unpaired(UnitsTaken + *unit);
      Used += ToUtf8(chunk, at);
    }
    UnitsTaken += size;
    units.remove_prefix(size);
  }
}

void PieceWriter::Take(std::u16string_view units) {
  if (Utf16) return Convert(units);
  if (HeldHigh != 0 && !units.empty()) {
    // UnitsTaken has not yet counted the held unit, so the place reported is that high surrogate's
    // own.
    if (!IsLow(units.front())) throw Unpaired(UnitsTaken);
    const char16_t pair[2] = {HeldHigh, units.front()};
    HeldHigh = 0;
    Convert(std::u16string_view(pair, 2));
    units.remove_prefix(1);
  }
  if (!units.empty() && IsHigh(units.back())) {
    HeldHigh = units.back();
    units.remove_suffix(1);
  }
  Convert(units);
}

void PieceWriter::Finish() {
  if (HeldHigh != 0) throw Unpaired(UnitsTaken);
  Flush();
}

}  // namespace xml2code
