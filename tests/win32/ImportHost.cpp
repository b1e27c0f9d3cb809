// Links getcode.dll through its import library, as a C++ host on Windows
// does, and passes wchar_t strings straight to the header's functions.
#include <getcode.h>

#include <cstdio>
#include <cwchar>
#include <string_view>

#include "status/StatusTable.h"

namespace {

int Failures = 0;

void Expect(bool condition, const char* what) {
  if (!condition) {
    std::printf("FAIL %s\n", what);
    ++Failures;
  }
}

void FailStatus(const char* what, const char* detail) {
  std::printf("FAIL %s: %s\n", what, detail);
  ++Failures;
}

// The table of statuses through the functions the import library binds.
void CheckStatuses() {
  const StatusEntries entries = {GetCode, GetCodeEx, GetCodeLocated,
                                 GetCodeWithResult, GetCodeReason};
  for (std::size_t i = 0; i < StatusCaseCount; ++i)
    if (!StatusCases[i].NeedsNoMemory)
      CheckStatusCase(&entries, &StatusCases[i], FailStatus);
  CheckResultSizes(&entries, FailStatus);
}

}  // namespace

int main() {
  using namespace std::literals;
  wchar_t buffer[64];
  // Filling every unit with 0xFFFF lets the check below see that GetCode wrote exactly the 20
  // stream units (N, 000001, a, T, 000004, text, D) and nothing right after them.
  std::wmemset(buffer, 0xFFFF, 64);
  Expect(GetCode(L"<a>text</a>", buffer), "GetCode result");
  constexpr std::wstring_view stream = L"N000001aT000004textD"sv;
  Expect(std::wstring_view(buffer, stream.size()) == stream &&
             buffer[stream.size()] == 0xFFFF,
         "GetCode stream");

  size_t needed = 0;
  // A null buffer of size 0 only measures: needed must equal the report's length, which counts its
  // trailing null because the sv literal keeps the embedded \0.
  Expect(!GetCodeEx(L"<a>", nullptr, 0, &needed), "GetCodeEx measuring");
  constexpr std::wstring_view report =
      L"Error:no element found\r\nLine: 1\r\n<a>\0"sv;
  Expect(needed == report.size(), "GetCodeEx needed");
  // The second call gets exactly the measured size, so the whole report must fit.
  Expect(!GetCodeEx(L"<a>", buffer, needed, &needed), "GetCodeEx result");
  Expect(std::wstring_view(buffer, report.size()) == report,
         "GetCodeEx report");

  GetCodeResult result{};
  result.Size = sizeof result;
  Expect(!GetCodeWithResult(L"<a>", buffer, 64, &result) &&
             result.Status == GETCODE_NOT_WELL_FORMED &&
             std::wstring_view(buffer, report.size()) == report,
         "GetCodeWithResult with wide strings");
  CheckStatuses();

  // The reader over a stream held as a wide string.
  GetCodeReader* reader = GetCodeReaderCreate(stream.data(), stream.size());
  GetCodeRecord record{};
  // The record's Name is compared by address: unit 7 of the stream is the 'a' after N000001, so
  // the name must point into the caller's own wide string. The cast is needed because wchar_t and
  // char16_t are distinct types.
  Expect(reader && GetCodeReaderNext(reader, &record) == GETCODE_READ_RECORD &&
             record.Kind == GETCODE_ELEMENT_START &&
             record.Name ==
                 reinterpret_cast<const char16_t*>(stream.data()) + 7,
         "GetCodeReaderCreate with a wide string");
  GetCodeReaderFree(reader);

  if (Failures) return 1;
  std::printf("the import library and wide strings work\n");
  return 0;
}
