#pragma once

#include <getcode.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "UnitStream.h"
#include "bytes/PieceDecoder.h"

namespace getcode {

// A file's bytes converted as they come: GetCodeFromBytes's answer for the
// whole bytes, the stream handed to the sink in pieces. Bytes that do not
// decode anywhere in the file outrank a fault of the document before them,
// as they do when the file is read whole; so a failed conversion may have
// delivered pieces, which its caller drops.
class ByteStream {
 public:
  ByteStream(PieceSink sink, void* context, bool rereadable = false)
      : Units(sink, context, rereadable) {
    Decoder.emplace();
  }

  // More of the file. Throws nothing; a failure is kept for Finish.
  void Write(std::string_view bytes) noexcept;
  // GETCODE_CONVERTED, or why it stopped reading: memory, or cancelled.
  // GETCODE_CONVERTED, or why it stopped reading: memory, cancelled, or
  // GETCODE_FEED_AGAIN until FeedAgain is called.
  GetCodeStatus Stopped() const noexcept {
    return OutOfMemory ? GETCODE_OUT_OF_MEMORY : Units.Stopped();
  }
  // After GETCODE_FEED_AGAIN: the file is written again from its first byte.
  void FeedAgain() noexcept;
  void Cancel() noexcept { Units.Cancel(); }
  // The end of the file: the outcome, ByteOffset included.
  StreamOutcome Finish() noexcept;

 private:
  void Pass(std::u16string_view units) noexcept;
  StreamOutcome DecodingFault() const;

  std::optional<bytes::PieceDecoder> Decoder;  // made again for a rereading
  UnitStream Units;
  // Where the units decoded so far end, as a fault of the bytes is placed.
  std::uint64_t Line = 1, Column = 1, Offset = 0;
  bool AfterCr = false;
  bool OutOfMemory = false;
};

}  // namespace getcode
