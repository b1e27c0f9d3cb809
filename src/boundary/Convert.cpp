#include "Convert.h"

#include "FailureGuard.h"
#include "fast/FastConverter.h"

namespace getcode {

bool Convert(const char16_t* XmlText, char16_t* Buffer, std::size_t Capacity,
             std::size_t* Needed, Route route) noexcept {
  CodeWriter writer(Buffer, Capacity);
  // What the fast path wrote before declining is a start of the same stream,
  // or is overwritten by the engine's report: the engine starts again at 0.
  bool complete = route == Route::FastFirst && ConvertFast(XmlText, writer);
  if (!complete) {
    writer.Rewind();
    complete = WriteGuarded(XmlText, writer);
  }
  std::size_t needed = writer.WritePos();
  // A stream or report that did not fit is replaced by the short report.
  if (writer.Overflowed()) {
    WriteReport(writer, u"output area too small");
    complete = false;
  }
  if (Needed) *Needed = needed;
  return complete;
}

}  // namespace getcode
