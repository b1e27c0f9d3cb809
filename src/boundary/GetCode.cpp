/*
 * C entries over UTF-16 text that all pass their arguments to getcode::Convert by the FastFirst
 * route. They differ only in what the caller supplies: a capacity, a place for the needed count,
 * and a location.
 */
#include "getcode.h"

#include <cstdint>

#include "Convert.h"
#include "Export.h"

extern "C" GETCODE_EXPORT bool GETCODE_CALL GetCodeEx(const char16_t* XmlText,
                                                      char16_t* Buffer,
                                                      size_t Capacity,
                                                      size_t* Needed) {
  return getcode::Convert(XmlText, Buffer, Capacity, Needed,
                          getcode::Route::FastFirst);
}

extern "C" GETCODE_EXPORT bool GETCODE_CALL
GetCodeLocated(const char16_t* XmlText, char16_t* Buffer, size_t Capacity,
               size_t* Needed, GetCodeLocation* Location) {
  return getcode::Convert(XmlText, Buffer, Capacity, Needed,
                          getcode::Route::FastFirst, Location);
}

extern "C" GETCODE_EXPORT bool GETCODE_CALL GetCode(const char16_t* XmlText,
                                                    char16_t* Buffer) {
  // A null Buffer fails before any conversion. With no capacity given, SIZE_MAX sets no bound on
  // the writer, and a null Needed asks for no count.
  if (!Buffer) return false;
  return GetCodeEx(XmlText, Buffer, SIZE_MAX, nullptr);
}
