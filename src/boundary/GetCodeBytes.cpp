/*
 * Byte input through C: GetCodeFromBytes hands its arguments unchanged to getcode::ConvertBytes.
 */
#include "ConvertBytes.h"
#include "Export.h"

extern "C" GETCODE_EXPORT bool GETCODE_CALL
GetCodeFromBytes(const void* Bytes, size_t Length, char16_t* Buffer,
                 size_t Capacity, GetCodeResult* Result) {
  return getcode::ConvertBytes(Bytes, Length, Buffer, Capacity, Result);
}
