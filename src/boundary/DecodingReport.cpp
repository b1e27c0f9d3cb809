#include "DecodingReport.h"

#include <algorithm>
#include <iterator>

namespace getcode {
namespace {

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
  auto write = [&writer](auto... pieces) { (WriteAscii(writer, pieces), ...); };
  writer.Rewind();
  write("Error:");
  GetCodeStatus status = GETCODE_INVALID_BYTES;
  if (how.Fault == ChoiceFault::MarkContradicted) {
    write("declares ", declared, " but its byte-order mark is ",
          bytes::NameOf(how));
  } else if (how.Fault == ChoiceFault::Utf16Contradicted) {
    write("declares ", declared, " but is ", bytes::NameOf(how));
  } else if (how.Fault == ChoiceFault::WideUnmarked) {
    write("declares ", declared, " but has no byte-order mark");
  } else if (document.Unknown) {
    status = GETCODE_UNKNOWN_ENCODING;
    write("unknown encoding '", declared, "'");
  } else if (document.Found == Fault::Nul) {
    status = GETCODE_NUL_CHARACTER;
    write("U+0000 is not allowed in XML");
  } else if (document.Found == Fault::Incomplete) {
    write("incomplete ", bytes::NameOf(how), " sequence at the end");
  } else {
    write("invalid ", bytes::NameOf(how), " bytes");
  }
  writer.WriteWhole(std::u16string_view(u"\0", 1));
  return status;
}

GetCodeLocation PlaceAfter(std::u16string_view units) noexcept {
  GetCodeLocation place{1, 1, units.size()};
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
