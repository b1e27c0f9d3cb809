// Feeds arbitrary bytes, as a file's, through the bytes entry point and holds
// it to the decoding xml2code did itself (the reference, through iconv): the
// same failure, at the same byte, when the bytes do not decode; when they
// do, exactly what decoding first and calling GetCodeEx and
// GetCodeWithResult gives. Also with the bytes inside the output area.
//
// The library reads an XML declaration by XML's grammar, whole, and keeps
// the encodings of 16 and 32 bits from files without a mark; the reference,
// older, does not. A file that starts with a declaration is held instead to
// the library's own decoding, converted by the text entries.
#include <FileDecoding.h>
#include <boundary/ReportLines.h>
#include <bytes/DocumentDecoder.h>
#include <getcode.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr char16_t Guard = 0xBEEF;
constexpr std::size_t GuardUnits = 16;

struct Call {
  bool Returned;
  GetCodeResult Result;
  std::u16string Written;
};

// Into an area of `capacity` units and guard units, which must come back
// untouched; with `inArea`, the bytes are first copied to its start.
Call FromBytes(std::string_view bytes, std::size_t capacity, bool inArea) {
  std::vector<char16_t> area(capacity + GuardUnits, Guard);
  const void* from = bytes.data();
  if (inArea) {
    std::memcpy(area.data(), bytes.data(), bytes.size());
    from = area.data();
  }
  Call call{};
  call.Result.Size = sizeof call.Result;
  call.Returned =
      GetCodeFromBytes(from, bytes.size(), area.data(), capacity, &call.Result);
  for (std::size_t i = capacity; i < area.size(); ++i) Check(area[i] == Guard);
  call.Written.assign(area.data(), std::min(call.Result.Needed, capacity));
  return call;
}

// Whether the bytes start with "<?xml", after a byte-order mark or in UTF-16
// without one.
bool StartsWithDeclaration(std::string_view bytes) {
  for (std::string_view mark : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"})
    if (bytes.starts_with(mark)) {
      bytes.remove_prefix(mark.size());
      break;
    }
  std::string start;
  for (char byte : bytes.substr(0, 10))
    if (byte != '\0') start += byte;
  return start.starts_with("<?xml");
}

// The text the reference decodes the bytes to; false when they do not
// decode, after checking the entry failed as the reference did.
bool DecodedByReference(std::string_view bytes, const Call& call,
                        std::u16string& text) {
  try {
    text = xml2code::DecodeXmlFile(bytes).Units;
    return true;
  } catch (const xml2code::DecodingError& error) {
    Check(!call.Returned);
    Check(getcode::IsDecodingStatus(call.Result.Status));
    Check(call.Result.ByteOffset == error.ByteOffset);
    // The report's two lines, the reason and the encoding, joined as the
    // tools join them, are the reference's message.
    std::u16string report = u"Error:";
    for (char byte : std::string(error.what()))
      report += static_cast<unsigned char>(byte);
    report += u'\0';
    Check(getcode::JoinedLines(call.Written) == report);
    return false;
  }
}

// The same through the library's own decoder.
bool DecodedByLibrary(std::string_view bytes, const Call& call,
                      std::u16string& text) {
  getcode::bytes::DecodedDocument document =
      getcode::bytes::DecodeDocument(bytes);
  if (document.How.Fault != getcode::bytes::ChoiceFault::None ||
      document.Unknown || document.Found != getcode::bytes::Fault::None) {
    Check(!call.Returned);
    Check(getcode::IsDecodingStatus(call.Result.Status));
    Check(call.Result.ByteOffset == document.FaultByte);
    Check(call.Written.starts_with(u"Error:") && call.Written.ends_with(u'\0'));
    return false;
  }
  text.assign(document.Decoded.Units.get(), document.Decoded.Size);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Room for the bytes in the area, and for most streams.
  const std::size_t capacity = 3 * size + 4096;
  Call call = FromBytes(bytes, capacity, false);
  Call inArea = FromBytes(bytes, capacity, true);
  Check(inArea.Returned == call.Returned);
  Check(inArea.Result.Status == call.Result.Status);
  Check(inArea.Result.ByteOffset == call.Result.ByteOffset);
  Check(inArea.Written == call.Written);

  std::u16string text;
  bool decoded = StartsWithDeclaration(bytes)
                     ? DecodedByLibrary(bytes, call, text)
                     : DecodedByReference(bytes, call, text);
  if (!decoded) return 0;
  Check(!getcode::IsDecodingStatus(call.Result.Status));

  std::vector<char16_t> area(capacity);
  GetCodeResult expected{};
  expected.Size = sizeof expected;
  bool returned =
      GetCodeWithResult(text.c_str(), area.data(), capacity, &expected);
  Check(call.Returned == returned);
  Check(call.Result.Status == expected.Status);
  Check(call.Result.EngineError == expected.EngineError);
  Check(call.Result.Needed == expected.Needed);
  Check(call.Result.Location.Line == expected.Location.Line);
  Check(call.Result.Location.Column == expected.Location.Column);
  Check(call.Result.Location.Offset == expected.Location.Offset);
  Check(call.Written ==
        std::u16string_view(area.data(), std::min(expected.Needed, capacity)));

  std::size_t needed = 0;
  Check(GetCodeEx(text.c_str(), area.data(), capacity, &needed) ==
        call.Returned);
  Check(needed == call.Result.Needed);
  Check(call.Written ==
        std::u16string_view(area.data(), std::min(needed, capacity)));
  // A fault of the document is placed in the bytes no further than they go.
  if (call.Result.Location.Line != 0) Check(call.Result.ByteOffset <= size);
  return 0;
}
