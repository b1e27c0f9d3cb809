#include "UnitStream.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "boundary/FailureGuard.h"

namespace getcode {
namespace {

// Room for the stream between deliveries; grown for a longer record.
constexpr std::size_t FirstAreaUnits = 64 * 1024;

// Room for any report: "Error:", a reason, the line, 40 units, U+0000.
constexpr std::size_t ReportUnits = KeptReport::MostUnits;

// The fast route reads on once this many more units have come, or as many
// as it last held back, so that no unit is read more than a few times.
constexpr std::size_t TryUnits = 64 * 1024;
// The text is held whole, so that the parser can take it over without
// asking for it again, while it is this short.
constexpr std::size_t MostWhole = 1024 * 1024;
// An unfinished token longer than this (a text, a comment, the internal
// subset) is the parser's: holding it would not keep memory bounded.
constexpr std::size_t MostHeld = 4 * 1024 * 1024;

// The longest the stream may be once `read` units of the text have been
// given to the engine, in 64 bits: a stream may outgrow size_t.
std::uint64_t StreamBound(std::uint64_t read) {
  constexpr std::uint64_t Threshold = GETCODE_OUTPUT_THRESHOLD;
  constexpr std::uint64_t Factor = GETCODE_OUTPUT_FACTOR;
  if (read > UINT64_MAX / Factor) return UINT64_MAX;
  return std::max(Threshold, read * Factor);
}

std::u16string_view ReportText(const CodeWriter& writer,
                               const char16_t* area) {
  return {area, std::min(writer.WritePos(), ReportUnits)};
}

// The writer's limit for a stream that may reach `most` units, `made` of
// them made already.
std::size_t LimitAfter(std::uint64_t most, std::uint64_t made) {
  std::uint64_t room = most > made ? most - made : 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>(room, SIZE_MAX - 1));
}

// Where the first U+0000 is, or npos. Blocks are checked without a branch a
// unit, which the compiler vectorizes: a text nearly never holds one.
std::size_t FirstZero(std::u16string_view units) {
  constexpr std::size_t Block = 64;
  std::size_t at = 0;
  for (; units.size() - at >= Block; at += Block) {
    std::uint16_t zero = 0;
    for (std::size_t i = 0; i < Block; ++i)
      zero = static_cast<std::uint16_t>(zero | (units[at + i] == u'\0'));
    if (zero) break;
  }
  return units.find(u'\0', at);
}

}  // namespace

UnitStream::UnitStream(PieceSink sink, void* context, bool rereadable)
    : Sink(sink),
      Context(context),
      Writer(nullptr, 0),
      Walk(Writer),
      FastRoute(rereadable) {}

UnitStream::~UnitStream() = default;

std::uint64_t UnitStream::Settled() const noexcept {
  // The fast route places no fault: the parser that takes over may place
  // one anywhere in what is held whole, and reads the rest again.
  if (FastRoute || Again) return Dropped == 0 ? 0 : Taken;
  return Fault ? Fault->Where.Offset : Window.Start() + MarkSkipped;
}

void UnitStream::Accept(std::u16string_view units, bool mayEnd) noexcept {
  if (Ended || Stopped() != GETCODE_CONVERTED) return;
  try {
    if (std::size_t zero = mayEnd ? FirstZero(units) : units.npos;
        zero != units.npos) {
      units = units.substr(0, zero);
      Ended = true;
    }
    if (Taken == 0 && !units.empty() && units.front() == u'\uFEFF') {
      MarkSkipped = true;  // a byte-order mark, not content
      units.remove_prefix(1);
      ++Taken;
    }
    Taken += units.size();
    if (FastRoute) return Hold(units);
    if (!Fault) return Take(units);
    // Past a fault only the rest of its line's start is still needed.
    std::uint64_t at = Fault->Where.Offset - MarkSkipped;
    if (!Window.LineHeadWhole(at, ParseError::KeptUnits)) Window.Append(units);
  } catch (...) {
    Fail(std::current_exception());
  }
}

void UnitStream::MakeArea() {
  if (Area) return;
  Area.reset(new char16_t[FirstAreaUnits]);
  AreaUnits = FirstAreaUnits;
  Writer = CodeWriter(Area.get(), AreaUnits);
}

void UnitStream::Hold(std::u16string_view units) {
  Held.append(units);
  if (Held.size() >= NextTry) RunFast(false);
}

// The fast converter reads on from where it settled; the units before that
// go, once the text is too long to hold whole.
void UnitStream::RunFast(bool last) {
  MakeArea();
  if (!Fast)
    Fast = std::make_unique<FastResume>(Writer, static_cast<FastHost&>(*this));
  Bound(Dropped + Held.size());
  std::size_t settled = From;
  switch (Fast->Convert(Held.c_str(), Held.size(), From, Dropped, last,
                        settled)) {
    case FastResume::Step::Declined:
      return Decline();
    case FastResume::Step::Converted:
      return;
    case FastResume::Step::More:
      break;
  }
  From = settled;
  if (Dropped != 0 || Held.size() > MostWhole) {
    Held.erase(0, From);
    Dropped += From;
    From = 0;
  }
  const std::size_t unfinished = Held.size() - From;
  if (unfinished > MostHeld) return Decline();
  // Read on once as much again has come, or once the token would outgrow
  // what may be held.
  NextTry = Held.size() +
            std::min(std::max(TryUnits, unfinished), MostHeld + 1 - unfinished);
  Deliver(false);
}

// The parser converts instead: what the fast converter wrote and did not
// deliver goes, and what it delivered is made again and passed over.
void UnitStream::Decline() {
  FastRoute = false;
  Fast.reset();
  Writer = CodeWriter(Area.get(), AreaUnits);
  Skip = Delivered;
  Produced = 0;
  std::u16string held = std::move(Held);
  Held = std::u16string();
  if (Dropped == 0) return Take(held);
  Again = true;
}

void UnitStream::FeedAgain() noexcept {
  if (!Again) return;
  Again = false;
  Taken = 0;
  Dropped = 0;
  Ended = false;
  MarkSkipped = false;
}

void UnitStream::Bound(std::uint64_t read) {
  Writer.SetLimit(LimitAfter(StreamBound(read), Produced));
}

void UnitStream::Take(std::u16string_view units) {
  MakeArea();
  while (!units.empty() && !Fault) {
    // A whole chunk goes to the engine once more follows it: the last one
    // goes with the end, as the text entry gives it.
    if (Pending == ElementWalk::ChunkUnits) ParseChunk(false);
    std::size_t now = std::min(ElementWalk::ChunkUnits - Pending, units.size());
    Window.Append(units.substr(0, now));
    Pending += now;
    units.remove_prefix(now);
  }
  if (Fault) Window.Append(units);
}

// The chunk is the window's last units: the engine reads them where a fault
// among them is placed from.
void UnitStream::ParseChunk(bool last) {
  std::u16string_view chunk = Window.Last(Pending);
  Parsed += Pending;
  Pending = 0;
  Bound(Parsed);
  try {
    Walk.Feed(chunk.data(), chunk.size(), last, *this);
  } catch (const ParseError& fault) {
    Fault = fault;
    return;
  }
  Window.Forget(Walk.Settled());
  if (!last) Deliver(false);
}

void UnitStream::Deliver(bool all) {
  std::size_t written = Writer.WritePos();
  if (written > AreaUnits) throw std::logic_error("stream area overrun");
  std::size_t give = all || written == 0 ? written : written - 1;
  // Units an earlier reading delivered are passed over.
  std::size_t over = static_cast<std::size_t>(
      std::min<std::uint64_t>(Skip > Produced ? Skip - Produced : 0, give));
  if (give > over) {
    Sink(Context, Area.get() + over, give - over);
    Delivered += give - over;
  }
  Produced += give;
  std::size_t limit = Writer.Limit();
  Restart(limit == SIZE_MAX ? limit : limit - give, written - give);
}

// The writer again at the area's start, under `limit`, with the last unit
// written moved there when one is `held` (0 or 1).
void UnitStream::Restart(std::size_t limit, std::size_t held) {
  char16_t unit = held > 0 ? Area[Writer.WritePos() - 1] : u'\0';
  Writer = CodeWriter(Area.get(), AreaUnits);
  Writer.SetLimit(limit);
  if (held > 0) Writer.WriteUnit(unit);
}

void UnitStream::Reserve(std::size_t units) {
  if (AreaUnits - Writer.WritePos() >= units) return;
  Deliver(false);
  // What is left is the one unit held back, at most.
  std::size_t written = Writer.WritePos();
  if (AreaUnits - written >= units) return;
  if (units > SIZE_MAX / sizeof(char16_t) / 4) throw std::bad_alloc();
  std::size_t size = std::max(units + written, AreaUnits * 2);
  char16_t held = written > 0 ? Area[written - 1] : u'\0';
  Area.reset();  // the larger area replaces it, not joins it
  Area.reset(new char16_t[size]);
  if (written > 0) Area[written - 1] = held;
  AreaUnits = size;
  Restart(Writer.Limit(), written);
}

void UnitStream::Locate(std::uint64_t at, Place& place) {
  place.Column = at - Window.LineStartOf(at) + 1;
  place.Offset = at + MarkSkipped;
}

void UnitStream::Fail(GetCodeStatus status, const char* reason) noexcept {
  char16_t area[ReportUnits];
  CodeWriter writer(area, ReportUnits);
  ReportFailure(writer, reason);
  Failed.Status = status;
  Failed.Needed = writer.WritePos();
  Failed.Report.Assign(ReportText(writer, area));
}

void UnitStream::Fail(std::exception_ptr failure) noexcept {
  try {
    std::rethrow_exception(failure);
  } catch (const StreamStopped&) {
    Fail(GETCODE_CANCELLED, "cancelled");
  } catch (...) {
    // Beyond the document's own faults only memory can fail here.
    Fail(GETCODE_OUT_OF_MEMORY, "out of memory");
  }
}

StreamOutcome UnitStream::Finish() noexcept {
  if (Failed.Status != GETCODE_CONVERTED) return Failed;
  try {
    if (FastRoute && !Again) RunFast(true);
    if (Again) {
      StreamOutcome outcome;
      char16_t area[ReportUnits];
      CodeWriter writer(area, ReportUnits);
      ReportFailure(writer, "feed the input again from its start");
      outcome.Status = GETCODE_FEED_AGAIN;
      outcome.Needed = writer.WritePos();
      outcome.Report.Assign(ReportText(writer, area));
      return outcome;
    }
    if (!FastRoute) {
      if (!Area) Take(u"");
      if (!Fault) ParseChunk(true);
    }
    if (!Fault) {
      Deliver(true);
      // A reading again that made less than was delivered before would
      // have delivered a stream that is not this one.
      if (Produced < Skip) throw std::logic_error("stream read again differs");
      StreamOutcome outcome;
      outcome.Needed = Delivered;
      return outcome;
    }
    // The line's start as the whole text shows it, read on past the fault.
    std::uint64_t at = Fault->Where.Offset - MarkSkipped;
    ParseError whole(Fault->Status, Fault->Code, Fault->what(), Fault->Where,
                     Window.LineHead(at, ParseError::KeptUnits));
    char16_t area[ReportUnits];
    CodeWriter writer(area, ReportUnits);
    ReportParseError(writer, whole);
    StreamOutcome outcome;
    outcome.Status = whole.Status;
    outcome.EngineError = whole.Code;
    outcome.Where = whole.Where;
    outcome.Needed = writer.WritePos();
    outcome.Report.Assign(ReportText(writer, area));
    return outcome;
  } catch (...) {
    Fail(std::current_exception());
    return Failed;
  }
}

}  // namespace getcode
