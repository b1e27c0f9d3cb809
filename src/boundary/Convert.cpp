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

bool Convert(const char16_t* XmlText, char16_t* Buffer, std::size_t Capacity,
             std::size_t* Needed, Route route,
             GetCodeLocation* Location) noexcept {
  CodeWriter writer(Buffer, Capacity);
  Place fault;
  // What the fast path wrote before declining is a start of the same stream,
  // or is overwritten by the engine's report: the engine starts again at 0.
  bool complete = route == Route::FastFirst && ConvertFast(XmlText, writer);
  if (!complete) {
    writer.Rewind();
    complete = WriteGuarded(XmlText, writer, fault);
  }
  std::size_t needed = writer.WritePos();
  // A stream or report that did not fit is replaced by the short report.
  if (writer.Overflowed()) {
    WriteReport(writer, u"output area too small");
    complete = false;
  }
  if (Needed) *Needed = needed;
  // A null text is read as an empty one, but a fault has no place in it.
  if (Location)
    *Location =
        XmlText ? GetCodeLocation{Narrowed(fault.Line), Narrowed(fault.Column),
                                  Narrowed(fault.Offset)}
                : GetCodeLocation{};
  return complete;
}

}  // namespace getcode
