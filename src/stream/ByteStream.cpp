#include "ByteStream.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <string>

#include "boundary/DecodingReport.h"
#include "boundary/FailureGuard.h"

namespace getcode {

namespace {

struct LineEnds {
  std::size_t Lf = 0;
  bool AnyCr = false;
};

// One pass without a branch a unit, in blocks whose counts fit 16 bits,
// which the compiler vectorizes: most pieces are counted at the speed
// memory is read.
LineEnds CountLineEnds(std::u16string_view units) {
  constexpr std::size_t Block = 1024;
  LineEnds ends;
  for (std::size_t at = 0; at < units.size(); at += Block) {
    const std::size_t now = std::min(Block, units.size() - at);
    const char16_t* block = units.data() + at;
    std::uint16_t lf = 0, cr = 0;
    for (std::size_t i = 0; i < now; ++i) {
      lf = static_cast<std::uint16_t>(lf + (block[i] == u'\n'));
      cr = static_cast<std::uint16_t>(cr | (block[i] == u'\r'));
    }
    ends.Lf += lf;
    ends.AnyCr |= cr != 0;
  }
  return ends;
}

}  // namespace

void ByteStream::Pass(std::u16string_view units) noexcept {
  // The place after them, counted as PlaceAfter counts a whole text: CR,
  // LF and CR LF end a line, a CR LF split between pieces once. Without a
  // CR, as nearly always, a piece's line ends are counted in one go.
  std::u16string_view rest = units;
  if (AfterCr && !rest.empty()) {
    AfterCr = false;
    if (rest.front() == u'\n') rest.remove_prefix(1);
  }
  const LineEnds ends = CountLineEnds(rest);
  if (!ends.AnyCr) {
    Line += ends.Lf;
    Column = ends.Lf == 0 ? Column + rest.size() : rest.size() - rest.rfind(u'\n');
  } else {
    for (char16_t unit : rest) {
      if (unit == u'\n' && AfterCr) {
        AfterCr = false;
        continue;
      }
      AfterCr = unit == u'\r';
      if (unit == u'\r' || unit == u'\n') {
        ++Line;
        Column = 1;
      } else {
        ++Column;
      }
    }
  }
  Offset += units.size();
  Units.WriteDecoded(units);
  Decoder->Forget(Units.Settled());
}

void ByteStream::FeedAgain() noexcept {
  if (Units.Stopped() != GETCODE_FEED_AGAIN) return;
  try {
    Decoder.reset();
    Decoder.emplace();
  } catch (const std::bad_alloc&) {
    OutOfMemory = true;
    return;
  }
  Line = Column = 1;
  Offset = 0;
  AfterCr = false;
  Units.FeedAgain();
}

void ByteStream::Write(std::string_view bytes) noexcept {
  if (Stopped() != GETCODE_CONVERTED) return;
  try {
    Pass(Decoder->Feed(bytes, false));
  } catch (const std::bad_alloc&) {
    OutOfMemory = true;
  }
}

// The report of bytes that do not decode, in place, or made when a name of
// any length makes it longer. Throws std::bad_alloc only.
StreamOutcome ByteStream::DecodingFault() const {
  bytes::DecodedDocument document;
  document.How = Decoder->How();
  document.Unknown = Decoder->Unknown();
  document.Found = Decoder->Found();
  StreamOutcome outcome;
  char16_t area[KeptReport::MostUnits];
  CodeWriter writer(area, std::size(area));
  outcome.Status = ReportDecodingFault(document, writer);
  outcome.Needed = writer.WritePos();
  if (writer.WritePos() <= std::size(area)) {
    outcome.Report.Assign({area, writer.WritePos()});
  } else {
    std::u16string report(writer.WritePos(), u'\0');
    CodeWriter whole(report.data(), report.size());
    ReportDecodingFault(document, whole);
    outcome.Report.Take(std::move(report));
  }
  // A fault in the bytes has a place in the text decoded before it; one in
  // the choice of encoding has none.
  if (document.How.Fault == bytes::ChoiceFault::None && !document.Unknown) {
    outcome.Where = {Line, Column, Offset};
    outcome.ByteOffset = Decoder->FaultByte();
  }
  return outcome;
}

StreamOutcome ByteStream::Finish() noexcept {
  try {
    if (Stopped() == GETCODE_CONVERTED) Pass(Decoder->Feed({}, true));
    // Bytes that do not decode decide the outcome before any reading of
    // the document again could.
    const GetCodeStatus units = Units.Stopped();
    if (!OutOfMemory &&
        (units == GETCODE_CONVERTED || units == GETCODE_FEED_AGAIN) &&
        (Decoder->How().Fault != bytes::ChoiceFault::None ||
         Decoder->Unknown() || Decoder->Found() != bytes::Fault::None))
      return DecodingFault();
  } catch (const std::bad_alloc&) {
    OutOfMemory = true;
  }
  if (OutOfMemory) {
    StreamOutcome outcome;
    char16_t area[KeptReport::MostUnits];
    CodeWriter writer(area, std::size(area));
    ReportFailure(writer, "out of memory");
    outcome.Status = GETCODE_OUT_OF_MEMORY;
    outcome.Needed = writer.WritePos();
    outcome.Report.Assign({area, writer.WritePos()});
    return outcome;
  }
  StreamOutcome outcome = Units.Finish();
  if (outcome.Status != GETCODE_CONVERTED && outcome.Where.Line != 0)
    outcome.ByteOffset = Decoder->ByteOffsetOf(outcome.Where.Offset);
  return outcome;
}

}  // namespace getcode
