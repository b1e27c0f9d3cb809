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
  // A null text is an empty one in every respect, its fault's place too.
  if (!XmlText) XmlText = u"";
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
  // A stream that did not fit is the area's failure; any other keeps its own
  // status, the area having only lacked room for its report.
  if (complete && writer.Overflowed()) failure.Status = GETCODE_AREA_TOO_SMALL;
  if (failure.Status != GETCODE_CONVERTED) LeaveOnlyReport(writer);
  outcome.Status = failure.Status;
  outcome.EngineError = failure.Code;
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
