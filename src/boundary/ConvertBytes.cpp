#include "ConvertBytes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "Convert.h"
#include "DecodingReport.h"
#include "FailureGuard.h"
#include "bytes/DocumentDecoder.h"

namespace getcode {
namespace {

// Whether the bytes lie in the output area, which a host may do to spare a
// copy: they are then read whole before the area is written, and those the
// system's converters read are copied first, as a failure's byte offset
// needs them after the area has been written.
bool InArea(const void* Bytes, std::size_t Length, const char16_t* Buffer,
            std::size_t Capacity) {
  if (!Buffer || Length == 0 || Capacity == 0) return false;
  auto bytes = reinterpret_cast<std::uintptr_t>(Bytes);
  auto area = reinterpret_cast<std::uintptr_t>(Buffer);
  std::uintptr_t areaBytes = Capacity > UINTPTR_MAX / sizeof(char16_t)
                                 ? UINTPTR_MAX
                                 : Capacity * sizeof(char16_t);
  // [bytes, bytes + Length) meets [area, area + areaBytes)
  return bytes >= area ? bytes - area < areaBytes : area - bytes < Length;
}

void SetByteOffset(GetCodeResult& Result, std::size_t offset) {
  if (Result.Size >= offsetof(GetCodeResult, ByteOffset) + sizeof(std::size_t))
    Result.ByteOffset = offset;
}

// The text's outcome as a status, until the status side classifies it.
int TextStatus(bool complete, const GetCodeLocation& where, std::size_t needed,
               std::size_t capacity) {
  if (complete) return GETCODE_CONVERTED;
  if (where.Line != 0) return GETCODE_NOT_WELL_FORMED;
  return needed > capacity ? GETCODE_AREA_TOO_SMALL : GETCODE_OUT_OF_MEMORY;
}

bool Run(std::string_view bytes, char16_t* Buffer, std::size_t Capacity,
         GetCodeResult& Result) {
  bytes::DecodedDocument document = bytes::DecodeDocument(bytes);
  bool chosen =
      document.How.Fault == bytes::ChoiceFault::None && !document.Unknown;
  if (!chosen || document.Found != bytes::Fault::None) {
    CodeWriter writer(Buffer, Capacity);
    Result.Status = ReportDecodingFault(document, writer);
    Result.Needed = writer.WritePos();
    // As for every report: one that does not fit gives way to the short one.
    if (writer.Overflowed()) WriteReport(writer, u"output area too small");
    // A fault in the bytes has a place in the text decoded before it; one in
    // the choice of encoding has none.
    Result.Location =
        chosen
            ? PlaceAfter({document.Decoded.Units.get(), document.Decoded.Size})
            : GetCodeLocation{};
    SetByteOffset(Result, document.FaultByte);
    return false;
  }
  std::size_t needed = 0;
  GetCodeLocation where{};
  bool complete = Convert(document.Decoded.Units.get(), Buffer, Capacity,
                          &needed, Route::FastFirst, &where);
  Result.Status = TextStatus(complete, where, needed, Capacity);
  Result.Needed = needed;
  Result.Location = where;
  SetByteOffset(Result, where.Line != 0
                            ? bytes::ByteOffsetOf(document, bytes, where.Offset)
                            : 0);
  return complete;
}

}  // namespace

bool ConvertBytes(const void* Bytes, std::size_t Length, char16_t* Buffer,
                  std::size_t Capacity, GetCodeResult& Result) noexcept {
  Result.EngineError = 0;
  SetByteOffset(Result, 0);
  try {
    // A null Bytes is an empty document, as a null text is an empty text.
    std::string_view bytes =
        Bytes ? std::string_view(static_cast<const char*>(Bytes), Length)
              : std::string_view();
    std::unique_ptr<char[]> copy;
    if (InArea(Bytes, Length, Buffer, Capacity) &&
        bytes::ChooseEncoding(bytes).Reading == bytes::Form::Named) {
      copy.reset(new char[Length]);
      std::memcpy(copy.get(), Bytes, Length);
      bytes = std::string_view(copy.get(), Length);
    }
    return Run(bytes, Buffer, Capacity, Result);
  } catch (const std::bad_alloc&) {
    CodeWriter writer(Buffer, Capacity);
    WriteReport(writer, u"out of memory");
    Result.Status = GETCODE_OUT_OF_MEMORY;
    Result.Needed = writer.WritePos();
    Result.Location = GetCodeLocation{};
    SetByteOffset(Result, 0);
    return false;
  }
}

}  // namespace getcode
