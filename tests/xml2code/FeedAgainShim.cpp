// Preloaded into xml2code by the stream test: a Rereadable stream that asks
// for its input again once, as the library does where its fast converter
// leaves a document to the parser, whatever the library under it does.
// GETCODE_FEED_AGAIN_AT says when: "finish" (from GetCodeStreamFinish), or
// N, the write that takes the input past its Nth byte (that write's bytes
// before it are taken, the rest not). The stream under it is started afresh
// and fed the second reading; the units the host already has are not
// handed over again. At the stream's free, "FIRST SECOND" (the bytes each
// reading took) is appended to the file GETCODE_FEED_AGAIN_LOG names.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "getcode.h"

namespace {

template <class Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

struct Shim {
  GetCodeStreamOptions Host{};
  GetCodeStream* Real = nullptr;
  bool AtFinish = false;
  std::uint64_t AskAt = 0;  // 0: never, unless AtFinish
  bool Asked = false;
  std::uint64_t Taken = 0, FirstTaken = 0;
  std::uint64_t Delivered = 0, Skip = 0;
};

void GETCODE_CALL OnPiece(void* context, const char16_t* units, size_t count) {
  auto* shim = static_cast<Shim*>(context);
  std::uint64_t skipped = shim->Skip < count ? shim->Skip : count;
  shim->Skip -= skipped;
  units += skipped;
  count -= static_cast<size_t>(skipped);
  if (count == 0) return;
  shim->Delivered += count;
  shim->Host.Piece(shim->Host.Context, units, count);
}

int GETCODE_CALL OnProgress(void* context, const GetCodeProgress* progress) {
  auto* shim = static_cast<Shim*>(context);
  return shim->Host.Progress(shim->Host.Context, progress);
}

GetCodeStream* Start(Shim* shim) {
  static const auto create = Next<GetCodeStream* (*)(const GetCodeStreamOptions*)>(
      "GetCodeStreamCreate");
  GetCodeStreamOptions options = shim->Host;
  options.Piece = OnPiece;
  options.Progress = shim->Host.Progress ? OnProgress : nullptr;
  options.Context = shim;
  options.Rereadable = 0;  // only the shim asks
  return create(&options);
}

const auto FreeReal = Next<void (*)(GetCodeStream*)>("GetCodeStreamFree");

// The host is to feed the input again: a fresh stream under the shim.
int AskAgain(Shim* shim) {
  shim->Asked = true;
  shim->FirstTaken = shim->Taken;
  shim->Taken = 0;
  FreeReal(shim->Real);
  shim->Skip = shim->Delivered;
  shim->Delivered = 0;
  shim->Real = Start(shim);
  return shim->Real ? GETCODE_FEED_AGAIN : GETCODE_OUT_OF_MEMORY;
}

}  // namespace

extern "C" GetCodeStream* GetCodeStreamCreate(
    const GetCodeStreamOptions* Options) {
  auto* shim = new (std::nothrow) Shim;
  if (!shim || !Options) return nullptr;
  std::memcpy(&shim->Host, Options,
              Options->Size < sizeof shim->Host ? Options->Size
                                                : sizeof shim->Host);
  if (const char* at = std::getenv("GETCODE_FEED_AGAIN_AT");
      at && shim->Host.Rereadable) {
    shim->AtFinish = std::strcmp(at, "finish") == 0;
    if (!shim->AtFinish) shim->AskAt = std::strtoull(at, nullptr, 10);
  }
  shim->Real = Start(shim);
  if (!shim->Real) {
    delete shim;
    return nullptr;
  }
  return reinterpret_cast<GetCodeStream*>(shim);
}

extern "C" int GetCodeStreamWrite(GetCodeStream* Stream, const void* Data,
                                  size_t Length) {
  static const auto write =
      Next<int (*)(GetCodeStream*, const void*, size_t)>("GetCodeStreamWrite");
  auto* shim = reinterpret_cast<Shim*>(Stream);
  if (!shim->Asked && shim->AskAt != 0 && shim->Taken + Length >= shim->AskAt) {
    auto part = static_cast<size_t>(shim->AskAt - shim->Taken - 1);
    shim->Taken += part;
    if (part != 0) write(shim->Real, Data, part);
    return AskAgain(shim);
  }
  shim->Taken += Length;
  return write(shim->Real, Data, Length);
}

extern "C" bool GetCodeStreamFinish(GetCodeStream* Stream, char16_t* Report,
                                    size_t Capacity,
                                    GetCodeStreamResult* Result) {
  static const auto finish =
      Next<bool (*)(GetCodeStream*, char16_t*, size_t, GetCodeStreamResult*)>(
          "GetCodeStreamFinish");
  auto* shim = reinterpret_cast<Shim*>(Stream);
  if (!shim->Asked && shim->AtFinish) {
    Result->Status = AskAgain(shim);
    return false;
  }
  return finish(shim->Real, Report, Capacity, Result);
}

extern "C" void GetCodeStreamFree(GetCodeStream* Stream) {
  auto* shim = reinterpret_cast<Shim*>(Stream);
  if (!shim) return;
  if (const char* path = std::getenv("GETCODE_FEED_AGAIN_LOG"))
    if (std::FILE* log = std::fopen(path, "a")) {
      std::fprintf(log, "%llu %llu\n",
                   static_cast<unsigned long long>(
                       shim->Asked ? shim->FirstTaken : shim->Taken),
                   static_cast<unsigned long long>(shim->Asked ? shim->Taken
                                                               : 0));
      std::fclose(log);
    }
  FreeReal(shim->Real);
  delete shim;
}
