#include "DecodingReport.h"

#include <algorithm>
#include <iterator>

#include "Result.h"

namespace getcode {
namespace {

constexpr std::string_view LineEnd = "\r\n";

// ASCII as units, a piece at a time: a report must not allocate, and a
// declared name may be of any length. A piece that does not fit is counted
// but not written, and nothing after it is.
void WriteAscii(CodeWriter& writer, std::string_view text) noexcept {
  char16_t units[64];
  while (!text.empty()) {
    std::size_t size = std::min(text.size(), std::size(units));
    std::copy_n(reinterpret_cast<const unsigned char*>(text.data()), size,
                units);
    writer.WriteWhole({units, size});
    text.remove_prefix(size);
  }
}

}  // namespace

GetCodeStatus ReportDecodingFault(const bytes::DecodedDocument& document,
                                  CodeWriter& writer) noexcept {
  using bytes::ChoiceFault;
  using bytes::Fault;
  const bytes::Choice& how = document.How;
  std::string_view declared = how.Declared;
  auto write = [&writer](auto... pieces) {
    (WriteAscii(writer, std::string_view(pieces)), ...);
  };
  // The first line is the status's reason, as GetCodeReason gives it; the
  // second names the encoding as the file spells it.
  GetCodeStatus status = GETCODE_INVALID_BYTES;
  if (how.Fault == ChoiceFault::None && document.Unknown)
    status = GETCODE_UNKNOWN_ENCODING;
  else if (how.Fault == ChoiceFault::None && document.Found == Fault::Nul)
    status = GETCODE_NUL_CHARACTER;
  writer.Rewind();
  write("Error:", ReasonOf(status, 0));
  if (how.Fault == ChoiceFault::MarkContradicted) {
    write(LineEnd, "declares ", declared, " but its byte-order mark is ",
          bytes::NameOf(how));
  } else if (how.Fault == ChoiceFault::Utf16Contradicted) {
    write(LineEnd, "declares ", declared, " but is ", bytes::NameOf(how));
  } else if (how.Fault == ChoiceFault::WideUnmarked) {
    write(LineEnd, "declares ", declared, " but has no byte-order mark");
  } else if (status == GETCODE_UNKNOWN_ENCODING) {
    write(LineEnd, "'", declared, "'");
  } else if (document.Found == Fault::Incomplete) {
    write(LineEnd, "incomplete ", bytes::NameOf(how), " sequence at the end");
  } else if (status == GETCODE_INVALID_BYTES) {
    write(LineEnd, bytes::NameOf(how));
  }
  writer.WriteWhole(std::u16string_view(u"\0", 1));
  return status;
}

Place PlaceAfter(std::u16string_view units) noexcept {
  Place place{1, 1, units.size()};
  for (std::size_t i = 0; i < units.size(); ++i) {
    char16_t unit = units[i];
    if (unit == u'\r' && i + 1 < units.size() && units[i + 1] == u'\n') ++i;
    if (unit == u'\r' || unit == u'\n') {
      ++place.Line;
      place.Column = 1;
    } else {
      ++place.Column;
    }
  }
  return place;
}

}  // namespace getcode
