/*
 * C entries that report a conversion through a caller-sized GetCodeResult, by the FastFirst route,
 * and give the English reason for such a result, which is never null.
 */
#include "Export.h"
#include "Result.h"

extern "C" GETCODE_EXPORT bool GETCODE_CALL
GetCodeWithResult(const char16_t* XmlText, char16_t* Buffer, size_t Capacity,
                  GetCodeResult* Result) {
  return getcode::ConvertWithResult(XmlText, Buffer, Capacity, Result,
                                    getcode::Route::FastFirst);
}

extern "C" GETCODE_EXPORT const char* GETCODE_CALL
GetCodeReason(const GetCodeResult* Result) {
  return getcode::ReasonOf(Result);
}
