#include "ConvertBytes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "Convert.h"
#include "DecodingReport.h"
#include "FailureGuard.h"
#include "Result.h"
#include "bytes/DocumentDecoder.h"

namespace getcode {
namespace {

// Whether the bytes lie in the output area, which a host may do to spare a
// copy: they are then read whole before the area is written, and those the
// system's converters read are copied first, as a failure's byte offset
// needs them after the area has been written.
bool InArea(const void* Bytes, std::size_t Length, const char16_t* Buffer,
            std::size_t Capacity) {
  if (!Bytes || !Buffer || Length == 0 || Capacity == 0) return false;
  auto bytes = reinterpret_cast<std::uintptr_t>(Bytes);
  auto area = reinterpret_cast<std::uintptr_t>(Buffer);
  std::uintptr_t areaBytes = Capacity > UINTPTR_MAX / sizeof(char16_t)
                                 ? UINTPTR_MAX
                                 : Capacity * sizeof(char16_t);
  // [bytes, bytes + Length) meets [area, area + areaBytes)
  return bytes >= area ? bytes - area < areaBytes : area - bytes < Length;
}

Outcome Run(std::string_view bytes, char16_t* Buffer, std::size_t Capacity,
            Route route) {
  bytes::DecodedDocument document = bytes::DecodeDocument(bytes);
  bool chosen =
      document.How.Fault == bytes::ChoiceFault::None && !document.Unknown;
  Outcome outcome;
  if (!chosen || document.Found != bytes::Fault::None) {
    CodeWriter writer(Buffer, Capacity);
    outcome.Status = ReportDecodingFault(document, writer);
    outcome.Needed = writer.WritePos();
    LeaveOnlyReport(writer);
    // A fault in the bytes has a place in the text decoded before it; one in
    // the choice of encoding has none.
    if (chosen)
      outcome.Where =
          PlaceAfter({document.Decoded.Units.get(), document.Decoded.Size});
    outcome.ByteOffset = document.FaultByte;
    return outcome;
  }
  outcome = Convert(document.Decoded.Units.get(), Buffer, Capacity, route);
  if (outcome.Where.Line != 0)
    outcome.ByteOffset =
        bytes::ByteOffsetOf(document, bytes,
                             static_cast<std::size_t>(outcome.Where.Offset));
  return outcome;
}

}  // namespace

bool ConvertBytes(const void* Bytes, std::size_t Length, char16_t* Buffer,
                  std::size_t Capacity, GetCodeResult* Result,
                  Route route) noexcept {
  if (!Accepts(Result)) return false;
  Outcome outcome;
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
    outcome = Run(bytes, Buffer, Capacity, route);
  } catch (const std::bad_alloc&) {
    CodeWriter writer(Buffer, Capacity);
    WriteReport(writer, u"out of memory");
    outcome = Outcome{};
    outcome.Status = GETCODE_OUT_OF_MEMORY;
    outcome.Needed = writer.WritePos();
    LeaveOnlyReport(writer);
  }
  Fill(*Result, outcome);
  return outcome.Status == GETCODE_CONVERTED;
}

}  // namespace getcode
