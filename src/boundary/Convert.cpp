#include "Convert.h"

#include <cstdint>

#include "FailureGuard.h"
#include "fast/FastConverter.h"

namespace getcode {

namespace {

// Saturates where size_t is narrower than the engine's counts.
std::size_t Narrowed(std::uint64_t count) {
  return count > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(count);
}

}  // namespace

Outcome Convert(const char16_t* XmlText, char16_t* Buffer, std::size_t Capacity,
                Route route) noexcept {
  CodeWriter writer(Buffer, Capacity);
  Failure failure;
  // What the fast path wrote before declining is a start of the same stream,
  // or is overwritten by the engine's report: the engine starts again at 0.
  bool complete =
      route == Route::FastFirst && ConvertFast(XmlText, writer).Converted();
  if (!complete) {
    writer.Rewind();
    complete = WriteGuarded(XmlText, writer, failure);
  }
  Outcome outcome;
  outcome.Needed = writer.WritePos();
  // A stream or report that did not fit is replaced by the short report. A
  // failure keeps its own status: the area only lacked room for its report.
  if (writer.Overflowed()) {
    WriteReport(writer, u"output area too small");
    if (complete) failure.Status = GETCODE_AREA_TOO_SMALL;
  }
  outcome.Status = failure.Status;
  outcome.EngineError = failure.Code;
  // A null text is read as an empty one, but a fault has no place in it.
  if (XmlText)
    outcome.Location = {Narrowed(failure.Where.Line),
                        Narrowed(failure.Where.Column),
                        Narrowed(failure.Where.Offset)};
  return outcome;
}

bool Convert(const char16_t* XmlText, char16_t* Buffer, std::size_t Capacity,
             std::size_t* Needed, Route route,
             GetCodeLocation* Location) noexcept {
  Outcome outcome = Convert(XmlText, Buffer, Capacity, route);
  if (Needed) *Needed = outcome.Needed;
  if (Location) *Location = outcome.Location;
  return outcome.Status == GETCODE_CONVERTED;
}

}  // namespace getcode
