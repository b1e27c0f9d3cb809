// Preloaded into xml2code by the CLI test: counts the conversions it asks
// the library for (GetCodeEx, GetCodeLocated, GetCodeWithResult,
// GetCodeFromBytes, or a stream from GetCodeStreamCreate) and appends the count to the file named by
// GETCODE_CALL_LOG at exit, so the test can tell a conversion done in one call
// from one measured first, or converted twice.
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "getcode.h"

namespace {

std::atomic<unsigned long> Calls{0};

using Entry = bool (*)(const char16_t*, char16_t*, size_t, size_t*);
using LocatedEntry = bool (*)(const char16_t*, char16_t*, size_t, size_t*,
                              GetCodeLocation*);
using ResultEntry = bool (*)(const char16_t*, char16_t*, size_t,
                             GetCodeResult*);

struct Reporter {
  ~Reporter() {
    const char* path = std::getenv("GETCODE_CALL_LOG");
    if (!path) return;
    if (std::FILE* log = std::fopen(path, "a")) {
      std::fprintf(log, "%lu\n", Calls.load());
      std::fclose(log);
    }
  }
} Report;

}  // namespace

extern "C" bool GetCodeEx(const char16_t* XmlText, char16_t* Buffer,
                          size_t Capacity, size_t* Needed) {
  static const Entry next =
      reinterpret_cast<Entry>(dlsym(RTLD_NEXT, "GetCodeEx"));
  ++Calls;
  return next(XmlText, Buffer, Capacity, Needed);
}

extern "C" bool GetCodeFromBytes(const void* Bytes, size_t Length,
                                 char16_t* Buffer, size_t Capacity,
                                 GetCodeResult* Result) {
  using BytesEntry =
      bool (*)(const void*, size_t, char16_t*, size_t, GetCodeResult*);
  static const BytesEntry next =
      reinterpret_cast<BytesEntry>(dlsym(RTLD_NEXT, "GetCodeFromBytes"));
  ++Calls;
  return next(Bytes, Length, Buffer, Capacity, Result);
}

extern "C" bool GetCodeLocated(const char16_t* XmlText, char16_t* Buffer,
                               size_t Capacity, size_t* Needed,
                               GetCodeLocation* Location) {
  static const LocatedEntry next =
      reinterpret_cast<LocatedEntry>(dlsym(RTLD_NEXT, "GetCodeLocated"));
  ++Calls;
  return next(XmlText, Buffer, Capacity, Needed, Location);
}

extern "C" bool GetCodeWithResult(const char16_t* XmlText, char16_t* Buffer,
                                  size_t Capacity, GetCodeResult* Result) {
  static const ResultEntry next =
      reinterpret_cast<ResultEntry>(dlsym(RTLD_NEXT, "GetCodeWithResult"));
  ++Calls;
  return next(XmlText, Buffer, Capacity, Result);
}

extern "C" GetCodeStream* GetCodeStreamCreate(
    const GetCodeStreamOptions* Options) {
  using StreamEntry = GetCodeStream* (*)(const GetCodeStreamOptions*);
  static const StreamEntry next =
      reinterpret_cast<StreamEntry>(dlsym(RTLD_NEXT, "GetCodeStreamCreate"));
  ++Calls;
  return next(Options);
}
