#include "getcode.h"

#include <cstddef>
#include <cstdint>

#include "Convert.h"
#include "ConvertBytes.h"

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
  if (!Buffer) return false;
  return GetCodeEx(XmlText, Buffer, SIZE_MAX, nullptr);
}

extern "C" GETCODE_EXPORT bool GETCODE_CALL
GetCodeFromBytes(const void* Bytes, size_t Length, char16_t* Buffer,
                 size_t Capacity, GetCodeResult* Result) {
  if (!Result || Result->Size < offsetof(GetCodeResult, ByteOffset))
    return false;
  return getcode::ConvertBytes(Bytes, Length, Buffer, Capacity, *Result);
}
