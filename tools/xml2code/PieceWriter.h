#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "TextOutput.h"

namespace xml2code {

// A stream's pieces, as the library hands them over, written in UTF-8 (or as
// UTF-16LE) through one buffer of fixed size, so that the sink sees large
// writes and memory stays the same whatever the stream's length. A surrogate
// pair split between pieces is joined. What is still in the buffer reaches
// the sink only on Flush: a conversion that fails before its stream has
// filled the buffer writes nothing at all.
class PieceWriter {
 public:
  PieceWriter(bool utf16, const Sink& write);

  // Throws std::runtime_error on an unpaired surrogate, and what the sink
  // throws.
  void Take(std::u16string_view units);
  // The stream is whole: the rest goes to the sink. Throws as Take.
  void Finish();
  std::uint64_t BytesWritten() const { return Written; }

 private:
  void Flush();
  void Convert(std::u16string_view units);

  const bool Utf16;
  const Sink& Write;
  std::unique_ptr<char[]> Buffer;
  std::size_t Used = 0;
  char16_t HeldHigh = 0;      // a pair's first half, waiting for the next piece
  std::uint64_t UnitsTaken = 0;  // for the place of an unpaired surrogate
  std::uint64_t Written = 0;
};

}  // namespace xml2code
