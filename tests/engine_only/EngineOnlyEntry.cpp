// The library's entry points as it exports them, but taking the engine
// walk alone: test programs linked with this instead of the library run
// every case through the engine, so both converters answer to the same tests.
#include <boundary/Convert.h>
#include <boundary/ConvertBytes.h>
#include <boundary/Result.h>
#include <getcode.h>

#include <cstdint>

// Has the exported signature, but every call takes Route::EngineOnly, so the fast converter takes
// no part.
extern "C" bool GETCODE_CALL GetCodeEx(const char16_t* XmlText,
                                       char16_t* Buffer, size_t Capacity,
                                       size_t* Needed) {
  return getcode::Convert(XmlText, Buffer, Capacity, Needed,
                          getcode::Route::EngineOnly);
}

// As GetCodeEx, and also fills Location through the same engine-only Convert.
extern "C" bool GETCODE_CALL GetCodeLocated(const char16_t* XmlText,
                                            char16_t* Buffer, size_t Capacity,
                                            size_t* Needed,
                                            GetCodeLocation* Location) {
  return getcode::Convert(XmlText, Buffer, Capacity, Needed,
                          getcode::Route::EngineOnly, Location);
}

extern "C" bool GETCODE_CALL GetCode(const char16_t* XmlText,
                                     char16_t* Buffer) {
  // Without a buffer there is nowhere to write, so the call refuses before any conversion.
  if (!Buffer) return false;
  // SIZE_MAX sets no bound on capacity, and the null Needed drops the count; the call goes through
  // this file's GetCodeEx, so it also takes the engine route.
  return GetCodeEx(XmlText, Buffer, SIZE_MAX, nullptr);
}

// The result-struct form, handed to ConvertWithResult with the engine route.
extern "C" bool GETCODE_CALL GetCodeWithResult(const char16_t* XmlText,
                                               char16_t* Buffer,
                                               size_t Capacity,
                                               GetCodeResult* Result) {
  return getcode::ConvertWithResult(XmlText, Buffer, Capacity, Result,
                                    getcode::Route::EngineOnly);
}

// The bytes entry: ConvertBytes does the decoding and conversion, pinned to the engine route like
// the other entries.
extern "C" bool GETCODE_CALL GetCodeFromBytes(const void* Bytes, size_t Length,
                                              char16_t* Buffer, size_t Capacity,
                                              GetCodeResult* Result) {
  return getcode::ConvertBytes(Bytes, Length, Buffer, Capacity, Result,
                               getcode::Route::EngineOnly);
}

// There is no route to choose here; the result is passed to ReasonOf unchanged.
extern "C" const char* GETCODE_CALL GetCodeReason(const GetCodeResult* Result) {
  return getcode::ReasonOf(Result);
}
