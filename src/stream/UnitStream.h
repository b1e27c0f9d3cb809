#pragma once

#include <getcode.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "TextWindow.h"
#include "engine/ElementWalk.h"
#include "boundary/Outcome.h"
#include "engine/ParseError.h"
#include "fast/FastConverter.h"
#include "writer/CodeWriter.h"

namespace getcode {

// Where the stream goes, a piece at a time, as it is made. A sink that
// throws StreamStopped ends the conversion with GETCODE_CANCELLED.
using PieceSink = void (*)(void* context, const char16_t* units,
                           std::size_t count);

struct StreamStopped {};

// A report kept without allocating, as it also tells of exhausted memory:
// every report but one naming an encoding of a long name fits in place;
// that one is handed over made.
class KeptReport {
 public:
  static constexpr std::size_t MostUnits = 512;

  // `units` fit: at most MostUnits of them.
  void Assign(std::u16string_view units) noexcept {
    Length = std::min(units.size(), MostUnits);
    std::copy_n(units.data(), Length, Units.data());
    Long.clear();
  }
  void Take(std::u16string&& units) noexcept { Long = std::move(units); }
  std::u16string_view View() const noexcept {
    return Long.empty() ? std::u16string_view(Units.data(), Length) : Long;
  }

 private:
  std::array<char16_t, MostUnits> Units{};
  std::size_t Length = 0;
  std::u16string Long;
};

// What became of a conversion given in pieces, as of any other (Needed
// counts the units delivered), and its report, U+0000 included, when it
// failed: the stream has no area of the host's to leave it in.
struct StreamOutcome : Outcome {
  KeptReport Report;
};

// A text converted as it comes, in constant memory: GetCodeWithResult's
// answer for the whole text, with the stream handed to `sink` in pieces.
// It holds one chunk of the text, an output area as large as the longest
// start tag or text record, the engine's state (its open elements and the
// unfinished token) and the first units of one line. The last unit of the
// stream, the D that closes the document, is held until the text has ended
// and been accepted, so a failed conversion never delivered a whole stream.
//
// A stream whose caller can give the text again from its start converts
// with the fast converter, holding only the token it has not finished.
// Where that converter leaves the document to the parser, the parser reads
// what is held when it is the whole text so far, or else the stream asks
// for the text again (GETCODE_FEED_AGAIN) and the parser reads it all,
// delivering only what was not delivered before.
class UnitStream final : private PieceHost, private FastHost {
 public:
  UnitStream(PieceSink sink, void* context, bool rereadable = false);
  UnitStream(const UnitStream&) = delete;
  UnitStream& operator=(const UnitStream&) = delete;
  ~UnitStream();

  // More of the text. A U+0000 ends it, as it ends the text entry's text:
  // nothing after it is read. Throws nothing; a failure is kept for Finish.
  // Once it has failed for a reason other than the document (memory, or
  // the sink stopped it) Failed() tells, and what follows is not read.
  void Write(std::u16string_view units) noexcept { Accept(units, true); }
  // Units a decoder made from bytes: never U+0000 (it stops at one, as a
  // fault of the bytes), so they are not searched for one.
  void WriteDecoded(std::u16string_view units) noexcept {
    Accept(units, false);
  }
  // The end of the text: the outcome. Nothing may be written after it.
  StreamOutcome Finish() noexcept;
  // GETCODE_CONVERTED, or why it stopped reading: memory, cancelled, or
  // GETCODE_FEED_AGAIN until FeedAgain is called.
  GetCodeStatus Stopped() const noexcept {
    return Again ? GETCODE_FEED_AGAIN : Failed.Status;
  }
  // After GETCODE_FEED_AGAIN: the text is written again from its first
  // unit, and the parser converts it.
  void FeedAgain() noexcept;
  // Stops it: the outcome is GETCODE_CANCELLED.
  void Cancel() noexcept {
    if (Failed.Status == GETCODE_CONVERTED) Fail(GETCODE_CANCELLED, "cancelled");
  }

  // Units of the text taken so far, any U+FEFF at its start included.
  std::uint64_t UnitsRead() const noexcept { return Taken; }
  // No fault will be placed before this unit of the text (U+FEFF counted).
  std::uint64_t Settled() const noexcept;

 private:
  void Reserve(std::size_t units) override;
  void Locate(std::uint64_t at, Place& place) override;
  void Bound(std::uint64_t read) override;

  void Accept(std::u16string_view units, bool mayEnd) noexcept;
  void MakeArea();
  void Hold(std::u16string_view units);
  void RunFast(bool last);
  void Decline();
  void Take(std::u16string_view units);
  void ParseChunk(bool last);
  void Deliver(bool all);
  void Restart(std::size_t limit, std::size_t held);
  void Fail(GetCodeStatus status, const char* reason) noexcept;
  void Fail(std::exception_ptr failure) noexcept;

  PieceSink Sink;
  void* Context;
  std::unique_ptr<char16_t[]> Area;
  std::size_t AreaUnits = 0;
  CodeWriter Writer;
  ElementWalk Walk;
  TextWindow Window;
  std::size_t Pending = 0;      // the window's last units, not yet parsed
  std::uint64_t Taken = 0;      // units of the text taken, U+FEFF included
  std::uint64_t Parsed = 0;     // units given to the engine
  std::uint64_t Delivered = 0;  // units of the stream handed to the sink
  // Units of the stream made by this reading of the text, delivered or
  // passed over: the first `Skip` of them were delivered by an earlier one.
  std::uint64_t Produced = 0;
  std::uint64_t Skip = 0;
  // The fast route, until it converts or declines.
  bool FastRoute;
  std::unique_ptr<FastResume> Fast;
  std::u16string Held;        // the text from where it settled, or all of it
  std::size_t From = 0;       // where in Held it goes on
  std::uint64_t Dropped = 0;  // units of the text before Held
  std::size_t NextTry = 0;    // Held's length at which it reads on
  bool Again = false;         // asked for the text again
  bool Ended = false;           // a U+0000 was read
  bool MarkSkipped = false;     // the text began with U+FEFF
  std::optional<ParseError> Fault;
  StreamOutcome Failed;  // a failure other than a fault of the document
};

}  // namespace getcode
