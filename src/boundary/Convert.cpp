#include "Convert.h"

#include <cstdint>

#include "FailureGuard.h"
#include "fast/FastConverter.h"

namespace getcode {

Outcome Convert(const char16_t* XmlText, char16_t* Buffer, std::size_t Capacity,
                Route route) noexcept {
  // A null text is an empty one in every respect, its fault's place too.
  if (!XmlText) XmlText = u"";
  CodeWriter writer(Buffer, Capacity);
  Outcome outcome;
  // What the fast path wrote before declining is a start of the same stream,
  // or is overwritten by the engine's report: the engine starts again at 0.
  bool complete =
      route == Route::FastFirst && ConvertFast(XmlText, writer).Converted();
  if (!complete) {
    writer.Rewind();
    complete = WriteGuarded(XmlText, writer, outcome);
  }
  outcome.Needed = writer.WritePos();
  // A stream that did not fit is the area's failure; any other keeps its own
  // status, the area having only lacked room for its report.
  if (complete && writer.Overflowed()) outcome.Status = GETCODE_AREA_TOO_SMALL;
  if (outcome.Status != GETCODE_CONVERTED) LeaveOnlyReport(writer);
  return outcome;
}

bool Convert(const char16_t* XmlText, char16_t* Buffer, std::size_t Capacity,
             std::size_t* Needed, Route route,
             GetCodeLocation* Location) noexcept {
  Outcome outcome = Convert(XmlText, Buffer, Capacity, route);
  if (Needed) *Needed = Narrowed(outcome.Needed);
  if (Location) *Location = LocationOf(outcome.Where);
  return outcome.Status == GETCODE_CONVERTED;
}

}  // namespace getcode
