// Converting as the input comes: the streams of src/stream behind the C
// entry, with the host's callbacks and the 64-bit outcome.
#include <getcode.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <optional>
#include <string_view>

#include "Export.h"
#include "FailureGuard.h"
#include "Result.h"
#include "stream/ByteStream.h"
#include "stream/UnitStream.h"

namespace {

// Progress is told each time a count passes a further 2^20 (1,048,576): units written, or input
// read.
constexpr std::uint64_t ProgressStep = std::uint64_t{1} << 20;
// Input is read a slice at a time, so progress is told within a long write.
constexpr std::size_t SliceBytes = std::size_t{1} << 20;

}  // namespace

// The host's handle holds one stream, of bytes or of UTF-16 units, chosen at creation, plus the
// counters behind progress calls. Every output piece reaches the host's Piece through Deliver.
struct GetCodeStream {
  explicit GetCodeStream(const GetCodeStreamOptions& options)
      : Piece(options.Piece),
        Progress(options.Progress),
        Context(options.Context),
        Total(options.Total) {
    // Rereadable is read only when the options' Size covers it, so a shorter options struct counts
    // as not rereadable.
    const bool rereadable =
        GETCODE_COVERS(options, Rereadable) && options.Rereadable != 0;
    // Any Input but bytes selects units; GetCodeStreamCreate has already refused values other than
    // the two.
    if (options.Input == GETCODE_INPUT_BYTES)
      Bytes.emplace(Deliver, this, rereadable);
    else
      Units.emplace(Deliver, this, rereadable);
  }

  // Hands a piece to the host; stops the conversion when its progress
  // function asks.
  static void Deliver(void* context, const char16_t* units, std::size_t count) {
    // The context is the GetCodeStream that passed `this` when its stream was emplaced.
    auto& stream = *static_cast<GetCodeStream*>(context);
    stream.Piece(stream.Context, units, count);
    stream.Written += count;
    // For example, once pieces total 1,048,576 units, NextWritten becomes 2,097,152. A nonzero
    // answer from Progress throws StreamStopped out of the write in progress.
    if (stream.Written >= stream.NextWritten) {
      stream.NextWritten = stream.Written + ProgressStep;
      if (stream.Tell()) throw getcode::StreamStopped{};
    }
  }

  // True when the host asks to stop.
  bool Tell() const {
    // Without a progress function, nothing can ask to stop.
    if (!Progress) return false;
    GetCodeProgress progress{};
    progress.Size = sizeof progress;
    progress.Read = Read;
    progress.Written = Written;
    progress.Total = Total;
    return Progress(Context, &progress) != 0;
  }

  GetCodeStatus Stopped() const noexcept {
    // Construction engages exactly one of Bytes and Units, so the other branch is never
    // dereferenced.
    return Bytes ? Bytes->Stopped() : Units->Stopped();
  }

  // The input is read again from its start: progress counts it anew.
  void FeedAgain() noexcept {
    if (Bytes)
      Bytes->FeedAgain();
    else
      Units->FeedAgain();
    // Only the read side is reset; Written and NextWritten keep counting the output already
    // delivered.
    Finished = false;
    Read = 0;
    NextRead = ProgressStep;
  }

  void Cancel() noexcept {
    if (Bytes)
      Bytes->Cancel();
    else
      Units->Cancel();
  }

  void Take(const void* data, std::size_t length) {
    const auto* at = static_cast<const unsigned char*>(data);
    std::size_t unitSize = Bytes ? 1 : sizeof(char16_t);
    // Length counts the input's own units, bytes or UTF-16 units. Once the stream has stopped, or
    // Finish has run, the rest of the input is dropped.
    while (length > 0 && Stopped() == GETCODE_CONVERTED && !Finished) {
      // A slice is 2^20 bytes, or 2^19 UTF-16 units (also 1 MiB).
      std::size_t count = std::min(length, SliceBytes / unitSize);
      if (Bytes) {
        Bytes->Write({reinterpret_cast<const char*>(at), count});
        Read += count;
      } else {
        TakeUnits(at, count);
        Read = Units->UnitsRead();
      }
      at += count * unitSize;
      length -= count;
      // Here a stop request cancels the stream instead of throwing, since no write is under way.
      if (Read >= NextRead && Stopped() == GETCODE_CONVERTED) {
        NextRead = Read + ProgressStep;
        if (Tell()) Cancel();
      }
    }
  }

  // Units at any address: an odd one is copied first, a slice at a time.
  void TakeUnits(const unsigned char* at, std::size_t count) {
    // An aligned pointer is written in place. Otherwise units are copied through a 4096-unit stack
    // area; 10,000 units go as 4096, 4096 and 1808.
    if (reinterpret_cast<std::uintptr_t>(at) % alignof(char16_t) == 0)
      return Units->Write({reinterpret_cast<const char16_t*>(at), count});
    char16_t aligned[4096];
    while (count > 0) {
      std::size_t now = std::min(count, std::size(aligned));
      std::memcpy(aligned, at, now * sizeof(char16_t));
      Units->Write({aligned, now});
      at += now * sizeof(char16_t);
      count -= now;
    }
  }

  void Finish() {
    // Finish runs once; later calls keep the stored Outcome until FeedAgain clears Finished.
    if (Finished) return;
    Finished = true;
    if (Bytes) {
      Outcome = Bytes->Finish();
    } else {
      Outcome = Units->Finish();
      // For units, Read is taken from the stream again after its end is handled.
      Read = Units->UnitsRead();
    }
  }

  GetCodePieceFunction Piece;
  GetCodeProgressFunction Progress;
  void* Context;
  std::uint64_t Total;
  std::uint64_t Read = 0, Written = 0;
  std::uint64_t NextRead = ProgressStep, NextWritten = ProgressStep;
  std::optional<getcode::ByteStream> Bytes;
  std::optional<getcode::UnitStream> Units;
  bool Finished = false;
  getcode::StreamOutcome Outcome;
};

extern "C" {

GETCODE_EXPORT GetCodeStream* GETCODE_CALL
GetCodeStreamCreate(const GetCodeStreamOptions* Options) {
  // Options must cover at least up to Total and name a Piece function. A failed allocation also
  // yields null.
  if (!Options || !GETCODE_COVERS(*Options, Total) ||
      !Options->Piece ||
      (Options->Input != GETCODE_INPUT_BYTES &&
       Options->Input != GETCODE_INPUT_UTF16))
    return nullptr;
  return new (std::nothrow) GetCodeStream(*Options);
}

GETCODE_EXPORT int GETCODE_CALL GetCodeStreamWrite(GetCodeStream* Stream,
                                                   const void* Data,
                                                   std::size_t Length) {
  // A null stream, as a failed Create leaves, reads as GETCODE_OUT_OF_MEMORY.
  if (!Stream) return GETCODE_OUT_OF_MEMORY;
  // Null or empty data only asks for the status.
  if (Data && Length > 0) Stream->Take(Data, Length);
  const GetCodeStatus status = Stream->Stopped();
  // The stream is reset at once, so the host's next writes start the input over.
  if (status == GETCODE_FEED_AGAIN) Stream->FeedAgain();
  return status;
}

GETCODE_EXPORT bool GETCODE_CALL GetCodeStreamFinish(
    GetCodeStream* Stream, char16_t* Report, std::size_t Capacity,
    GetCodeStreamResult* Result) {
  if (!Stream || !Result || !GETCODE_COVERS(*Result, Read))
    return false;
  Stream->Finish();
  const getcode::StreamOutcome& outcome = Stream->Outcome;
  bool converted = outcome.Status == GETCODE_CONVERTED;
  // The stored report is written whole or not at all; LeaveOnlyReport then leaves that report, a
  // shorter one, or a lone U+0000.
  if (!converted) {
    getcode::CodeWriter writer(Report, Capacity);
    writer.WriteWhole(outcome.Report.View());
    getcode::LeaveOnlyReport(writer);
  }
  Result->Status = outcome.Status;
  Result->EngineError = outcome.EngineError;
  Result->Needed = outcome.Needed;
  Result->Line = outcome.Where.Line;
  Result->Column = outcome.Where.Column;
  Result->Offset = outcome.Where.Offset;
  Result->ByteOffset = outcome.ByteOffset;
  Result->Read = Stream->Read;
  // As in GetCodeStreamWrite, the reset follows the report so that the input can be fed again.
  if (outcome.Status == GETCODE_FEED_AGAIN) Stream->FeedAgain();
  return converted;
}

GETCODE_EXPORT void GETCODE_CALL GetCodeStreamFree(GetCodeStream* Stream) {
  // Deleting a null stream does nothing.
  delete Stream;
}

}  // extern "C"
