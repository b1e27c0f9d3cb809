#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "DecodeOutcome.h"
#include "EncodingChoice.h"

namespace getcode::bytes {

class NamedReader;

// DecodeDocument for a file whose bytes come in pieces: the same units, the
// same choice and the same fault, however the bytes are cut.
//
// What it holds: until the encoding is chosen, the bytes from the file's
// first up to where the choice can be made (a byte-order mark and the XML
// declaration up to its "?>"); then the units of the last piece, and the few
// bytes of a character the piece's end cut. For ByteOffsetOf, from the
// point last passed to Forget on: the units, for UTF-8 and UTF-16; for an
// encoding the system's converter reads, the byte offset of each unit, as
// the converter's reading a character at a time gives them, since only it
// knows how its bytes (escape sequences included) make characters.
//
// Throws std::bad_alloc only; after it the decoder is not to be used.
class PieceDecoder {
 public:
  PieceDecoder();
  ~PieceDecoder();
  PieceDecoder(const PieceDecoder&) = delete;
  PieceDecoder& operator=(const PieceDecoder&) = delete;

  // Decodes the next piece of the file's bytes; `last` says the input ends
  // with it (a piece may be empty). Returns the units decoded from what has
  // been given so far and not returned before, in order, without the
  // byte-order mark; the view lives until the next call. Once the decoding
  // has ended (a fault, a fault of the choice, an unknown encoding, or after
  // `last`) it returns empty views and reads nothing more.
  //
  // One wait past the text's end: a named encoding may give U+0000 from
  // bytes none of which is zero, and the fault is then placed at the file's
  // first zero byte, wherever it comes; until one comes (or `last`), pieces
  // are searched for it, giving no units, and the decoding has not ended.
  std::u16string_view Feed(std::string_view piece, bool last);

  bool Ended() const noexcept { return Phase == Stage::Ended; }

  // Once ended: what DecodeDocument tells for the whole bytes, and how many
  // units it decoded (its Decoded.Size).
  const Choice& How() const noexcept { return Chosen; }
  bool Unknown() const noexcept { return UnknownEncoding; }
  Fault Found() const noexcept { return FoundFault; }
  std::uint64_t FaultByte() const noexcept { return FaultAt; }
  std::uint64_t UnitsDecoded() const noexcept { return Units; }

  // The first byte (from the file's first) of the character holding unit
  // `unit`, as ByteOffsetOf gives it; for units at or after the point last
  // passed to Forget and below UnitsDecoded(), or at most it once ended
  // (others are taken as the nearer of the two). Where the text ends is
  // known only then: bytes that give no unit (a mark, an escape sequence)
  // may come before the end or the fault.
  std::uint64_t ByteOffsetOf(std::uint64_t unit) const noexcept;

  // The caller will ask ByteOffsetOf for no unit before `unit`: what the
  // decoder keeps for earlier units goes.
  void Forget(std::uint64_t unit) noexcept;

 private:
  enum class Stage { Choosing, Decoding, SeekingZero, Ended };

  // How a run of bytes decoded: all of it, up to a character its end cuts,
  // or up to a fault; `At` from the run's first byte, or, for a fault the
  // converter places so, where the last character ended (CharEnd).
  struct Run {
    Fault Found = Fault::None;
    bool Cut = false;
    std::size_t At = 0;
    bool AtCharEnd = false;
  };

  bool ChoiceReady(std::string_view start);
  void Begin(std::string_view start, bool last);
  void DecodeInput(std::string_view input, std::uint64_t first, bool last);
  Run DecodeRun(std::string_view bytes, std::uint64_t first);
  Run DecodeNamedRun(std::string_view bytes, std::uint64_t first);
  void MakeRoom(std::size_t more);
  void Stop(const Run& run, std::uint64_t first, bool last);
  void Finish(Fault found, std::uint64_t byte);
  void Keep(std::size_t from) noexcept;
  void KeepFresh();
  char16_t UnitAt(std::uint64_t unit) const noexcept;

  Stage Phase = Stage::Choosing;
  std::uint64_t Received = 0;  // bytes given before the current piece

  // Choosing: the file's first bytes, and how far a declaration's chars
  // are known to hold no "?>" (0 until its "<?xml " is read).
  std::string Held;
  std::size_t CloseSearched = 0;

  Choice Chosen;
  bool UnknownEncoding = false;
  Fault FoundFault = Fault::None;
  std::uint64_t FaultAt = 0;
  std::uint64_t Units = 0;

  // The bytes of a character cut by a piece's end, from byte PendingAt.
  std::string Pending;
  std::uint64_t PendingAt = 0;

  // The units of the current call.
  std::vector<char16_t> Out;
  std::size_t Used = 0;

  // A named encoding's converter; the first zero byte seen (the fault of a
  // U+0000 goes there), and where the last character's bytes ended.
  std::unique_ptr<NamedReader> Reader;
  bool ZeroSeen = false;
  std::uint64_t FirstZero = 0;
  std::uint64_t CharEnd = 0;
  std::uint64_t NulByte = 0;  // where a U+0000 found no zero byte went

  // From unit Base on: the units (UTF-8, UTF-16), or each unit's byte
  // (named), from index KeptFrom of the vectors; BaseByte is unit Base's.
  // The units of the last piece stay in Out (the last Fresh of its Used)
  // until the next piece needs it: a reader that forgets them all at once,
  // as the fast converter's stream does, never has them copied.
  std::uint64_t Base = 0;
  std::uint64_t BaseByte = 0;
  std::size_t KeptFrom = 0;
  std::vector<char16_t> KeptUnits;
  std::size_t Fresh = 0;
  std::vector<std::uint64_t> KeptBytes;
  std::uint64_t EndByte = 0;  // a named text's ByteOffsetOf(Units)
  // The byte after the last unit decoded from UTF-8: ByteOffsetOf(Units)
  // without counting, for a reader that forgets all it has been given.
  std::uint64_t Utf8End = 0;
  // The UTF-8 offset last given, and its unit.
  mutable std::uint64_t CursorUnit = 0;
  mutable std::uint64_t CursorByte = 0;
};

}  // namespace getcode::bytes
