#include "getcode.h"

#include <cstdint>

#include "FailureGuard.h"

#if defined(_WIN32)
// The module-definition file names the DLL's exports and fixes their ordinals.
#define GETCODE_EXPORT
#else
#define GETCODE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" GETCODE_EXPORT bool GETCODE_CALL GetCodeEx(const char16_t* XmlText,
                                                      char16_t* Buffer,
                                                      size_t Capacity,
                                                      size_t* Needed) {
  getcode::CodeWriter writer(Buffer, Capacity);
  bool complete = getcode::WriteGuarded(XmlText, writer);
  std::size_t needed = writer.WritePos();
  // A stream or report that did not fit is replaced by the short report.
  if (writer.Overflowed()) {
    getcode::WriteReport(writer, u"output area too small");
    complete = false;
  }
  if (Needed) *Needed = needed;
  return complete;
}

extern "C" GETCODE_EXPORT bool GETCODE_CALL GetCode(const char16_t* XmlText,
                                                    char16_t* Buffer) {
  if (!Buffer) return false;
  return GetCodeEx(XmlText, Buffer, SIZE_MAX, nullptr);
}
