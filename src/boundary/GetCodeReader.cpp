// The C++ reader of getcode_reader.hpp, exported through C: the one search
// over prefix widths serves every host.
#include <getcode.h>

#include <getcode_reader.hpp>
#include <new>
#include <optional>
#include <string_view>

#include "Export.h"

// What a host holds: the C++ reader over the host's stream, and whether
// memory ran out, after which the walk may be cut in the middle of a step.
struct GetCodeReader {
  explicit GetCodeReader(std::u16string_view stream) : Reader(stream) {}

  getcode::CodeReader Reader;
  bool OutOfMemory = false;
};

namespace {

int KindOf(getcode::RecordKind kind) {
  switch (kind) {
    case getcode::RecordKind::ElementStart:
      return GETCODE_ELEMENT_START;
    case getcode::RecordKind::Attribute:
      return GETCODE_ATTRIBUTE;
    case getcode::RecordKind::Text:
      return GETCODE_TEXT;
    case getcode::RecordKind::ElementEnd:
      return GETCODE_ELEMENT_END;
  }
  return 0;
}

// A field of no units has no place worth naming: a null pointer, always.
const char16_t* Units(std::u16string_view field) {
  return field.empty() ? nullptr : field.data();
}

GetCodeRecord Describe(const getcode::CodeRecord& record) {
  GetCodeRecord described{};
  described.Kind = KindOf(record.Kind);
  described.Depth = record.Depth;
  described.Offset = record.Offset;
  described.Name = Units(record.Name);
  described.NameLength = record.Name.size();
  described.Value = Units(record.Value);
  described.ValueLength = record.Value.size();
  return described;
}

// Why the reader gives no more records, and where.
int Stopped(const GetCodeReader& reader, GetCodeRecord& record) {
  record = GetCodeRecord{};
  record.Offset = reader.Reader.Offset();
  if (reader.OutOfMemory) return GETCODE_READ_OUT_OF_MEMORY;
  if (const auto& fault = reader.Reader.Fault()) {
    record.Offset = fault->Offset;
    return fault->Ambiguous ? GETCODE_READ_AMBIGUOUS : GETCODE_READ_MALFORMED;
  }
  return GETCODE_READ_END;
}

}  // namespace

extern "C" GETCODE_EXPORT GetCodeReader* GETCODE_CALL
GetCodeReaderCreate(const char16_t* Stream, size_t Length) {
  if (!Stream && Length != 0) return nullptr;
  try {
    return new GetCodeReader(std::u16string_view(Stream, Length));
  } catch (...) {  // no memory for the reader
    return nullptr;
  }
}

extern "C" GETCODE_EXPORT int GETCODE_CALL
GetCodeReaderNext(GetCodeReader* Reader, GetCodeRecord* Record) {
  if (!Record) return GETCODE_READ_NULL_ARGUMENT;
  if (!Reader) {
    *Record = GetCodeRecord{};
    return GETCODE_READ_NULL_ARGUMENT;
  }
  if (!Reader->OutOfMemory) {
    try {
      if (std::optional<getcode::CodeRecord> record = Reader->Reader.Next()) {
        *Record = Describe(*record);
        return GETCODE_READ_RECORD;
      }
    } catch (...) {
      // The reader throws only what its containers and strings throw: no
      // memory, or a size past a container's largest.
      Reader->OutOfMemory = true;
    }
  }
  return Stopped(*Reader, *Record);
}

extern "C" GETCODE_EXPORT const char* GETCODE_CALL
GetCodeReaderMessage(const GetCodeReader* Reader) {
  if (!Reader) return "";
  if (Reader->OutOfMemory) return "out of memory";
  if (const auto& fault = Reader->Reader.Fault())
    return fault->Message.c_str();
  return "";
}

extern "C" GETCODE_EXPORT void GETCODE_CALL
GetCodeReaderFree(GetCodeReader* Reader) {
  delete Reader;
}
