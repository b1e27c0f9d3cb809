/*
 * Turns an XML file's bytes into UTF-16 units. ChooseEncoding settles the encoding and how many
 * leading bytes to skip, using a byte-order mark, the zero bytes around "<?" of mark-less UTF-16,
 * or the declaration's encoding value read as ASCII. A declaration that contradicts the mark or
 * byte pattern throws DecodingError at byte 0. Decode converts through iconv into little-endian
 * UTF-16, and DecodeXmlFile drops a leading U+FEFF and rejects U+0000 with its byte offset.
 */
#include "FileDecoding.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>

namespace xml2code {
namespace {

struct ByteOrderMark {
  std::string_view Bytes;
  const char* Encoding;
};

constexpr ByteOrderMark Marks[] = {{"\xEF\xBB\xBF", "UTF-8"},
                                   {"\xFF\xFE", "UTF-16LE"},
                                   {"\xFE\xFF", "UTF-16BE"}};

// Releases the conversion descriptor on every path.
class Converter {
 public:
  // The name can come from the file's own declaration, so an encoding iconv does not know is
  // reported as a DecodingError at byte 0.
  explicit Converter(const std::string& from)
      : Handle(iconv_open("UTF-16LE", from.c_str())) {
    if (Handle == reinterpret_cast<iconv_t>(-1))
      throw DecodingError("unknown encoding '" + from + "'", 0);
  }
  ~Converter() { iconv_close(Handle); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  iconv_t Get() const { return Handle; }

 private:
  iconv_t Handle;
};

bool IsSpace(char byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

// The declaration's bytes read as ASCII: every byte, or every second one of a
// UTF-16 file without a mark (the other being 0).
std::string DeclarationText(std::string_view bytes, std::size_t first,
                            std::size_t step) {
  std::string text;
  // The 512-character cap bounds the scan: a declaration longer than that never shows "?>" and so
  // names no encoding.
  for (std::size_t i = first; i < bytes.size() && text.size() < 512;
       i += step) {
    text += bytes[i];
    if (text.ends_with("?>")) break;
  }
  return text;
}

// The value of encoding="..." in an XML declaration, if there is one.
std::optional<std::string> DeclaredEncoding(const std::string& text) {
  // Whitespace must follow "<?xml", so a processing instruction such as "<?xml-stylesheet" is not
  // taken for a declaration.
  if (!text.starts_with("<?xml") || text.size() < 6 || !IsSpace(text[5]))
    return std::nullopt;
  std::size_t end = text.find("?>");
  if (end == std::string::npos) return std::nullopt;
  std::string declaration = text.substr(0, end);
  // The first "encoding" in the declaration is used: in <?xml version="1.0" encoding='latin1'?>
  // the position skips past the word, any spaces, '=' and the quote, and returns latin1.
  std::size_t at = declaration.find("encoding");
  if (at == std::string::npos) return std::nullopt;
  at += 8;
  while (at < declaration.size() && IsSpace(declaration[at])) ++at;
  if (at == declaration.size() || declaration[at] != '=') return std::nullopt;
  ++at;
  while (at < declaration.size() && IsSpace(declaration[at])) ++at;
  if (at == declaration.size()) return std::nullopt;
  char quote = declaration[at];
  if (quote != '"' && quote != '\'') return std::nullopt;
  std::size_t close = declaration.find(quote, at + 1);
  if (close == std::string::npos) return std::nullopt;
  return declaration.substr(at + 1, close - at - 1);
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(c));
  return text;
}

bool IsUtf16Name(const std::string& name) {
  std::string upper = Upper(name);
  // Upper makes the comparison ignore case, so "utf-16le" matches.
  return upper == "UTF-16" || upper == "UTF-16LE" || upper == "UTF-16BE" ||
         upper == "UTF16" || upper == "UCS-2";
}

// Which encoding to read the bytes as, and how many leading bytes to skip.
struct Choice {
  std::string Encoding;
  std::size_t Skip = 0;
};

// A byte-order mark decides the encoding; a declaration that names another
// one contradicts it, which XML makes an error.
Choice FollowMark(std::string_view bytes, const ByteOrderMark& mark) {
  std::size_t skip = mark.Bytes.size();
  bool utf8 = std::string_view(mark.Encoding) == "UTF-8";
  bool little = std::string_view(mark.Encoding) == "UTF-16LE";
  // In UTF-16BE the ASCII byte is the second of each pair, so reading starts one byte later: FE FF
  // 00 3C begins at index 3, while FF FE 3C 00 begins at index 2.
  std::size_t first = utf8 || little ? skip : skip + 1;
  auto declared = DeclaredEncoding(DeclarationText(bytes, first, utf8 ? 1 : 2));
  // A UTF-8 mark accepts only a declared UTF-8. A UTF-16 mark accepts any UTF-16 name, including
  // the other byte order or UCS-2.
  if (declared &&
      (utf8 ? Upper(*declared) != "UTF-8" : !IsUtf16Name(*declared)))
    throw DecodingError("declares " + *declared +
                            " but its byte-order mark is " + mark.Encoding,
                        0);
  return {mark.Encoding, skip};
}

Choice ChooseEncoding(std::string_view bytes) {
  for (const ByteOrderMark& mark : Marks)
    if (bytes.starts_with(mark.Bytes)) return FollowMark(bytes, mark);

  // UTF-16 without a mark shows itself by "<?" with zero bytes beside it.
  bool little = bytes.starts_with(std::string_view("<\0?\0", 4));
  bool big = bytes.starts_with(std::string_view("\0<\0?", 4));
  if (little || big) {
    std::string order = little ? "UTF-16LE" : "UTF-16BE";
    // Here the ASCII bytes sit at even indexes for little-endian and odd ones for big-endian, read
    // every second byte.
    auto declared = DeclaredEncoding(DeclarationText(bytes, little ? 0 : 1, 2));
    if (declared && !IsUtf16Name(*declared))
      throw DecodingError("declares " + *declared + " but is " + order, 0);
    return {order, 0};
  }

  auto declared = DeclaredEncoding(DeclarationText(bytes, 0, 1));
  // With no mark and no declaration, UTF-8 is assumed.
  if (!declared) return {"UTF-8", 0};
  // UTF-16 declared in a file that shows neither a mark nor the zero-byte pattern is rejected.
  if (IsUtf16Name(*declared))
    throw DecodingError("declares " + *declared + " but has no byte-order mark",
                        0);
  return {*declared, 0};
}

std::u16string Decode(std::string_view bytes, std::size_t skip,
                      const std::string& encoding) {
  Converter converter(encoding);
  // Starts at two output bytes per input byte plus 16; E2BIG below doubles the buffer and resumes
  // where iconv stopped.
  std::string units(bytes.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(bytes.data() + skip);
  std::size_t inLeft = bytes.size() - skip;
  char* out = units.data();
  std::size_t outLeft = units.size();
  while (inLeft > 0) {
    if (iconv(converter.Get(), &in, &inLeft, &out, &outLeft) !=
        static_cast<std::size_t>(-1))
      break;
    // Counted from the first byte of the whole file, the skipped mark included.
    std::size_t offset = static_cast<std::size_t>(in - bytes.data());
    if (errno == E2BIG) {  // a multi-unit expansion: grow and go on
      std::size_t used = static_cast<std::size_t>(out - units.data());
      units.resize(units.size() * 2);
      out = units.data() + used;
      outLeft = units.size() - used;
      continue;
    }
    // EINVAL means the input ends inside a multi-byte sequence; any other failure is reported as
    // invalid bytes.
    if (errno == EINVAL)
      throw DecodingError("incomplete " + encoding + " sequence at the end",
                          offset);
    throw DecodingError("invalid " + encoding + " bytes", offset);
  }
  std::size_t used = static_cast<std::size_t>(out - units.data());
  std::u16string text(used / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(static_cast<unsigned char>(units[2 * i]) |
                                    static_cast<unsigned char>(units[2 * i + 1])
                                        << 8);
  return text;
}

}  // namespace

DecodedText DecodeXmlFile(std::string_view bytes) {
  Choice choice = ChooseEncoding(bytes);
  DecodedText decoded{Decode(bytes, choice.Skip, choice.Encoding),
                      choice.Encoding};
  // iconv swallows a mark it recognises itself; drop one it passed through.
  if (!decoded.Units.empty() && decoded.Units.front() == u'\uFEFF' &&
      choice.Skip == 0)
    decoded.Units.erase(0, 1);
  auto zero = std::find(decoded.Units.begin(), decoded.Units.end(), u'\0');
  if (zero != decoded.Units.end()) {
    // UTF-16 spends two bytes a unit; the other encodings write U+0000 as
    // one zero byte.
    std::size_t unit = static_cast<std::size_t>(zero - decoded.Units.begin());
    // For UTF-16 a mark of 2 bytes and a zero at unit 5 give byte 12. Other encodings report the
    // first zero byte after the skipped bytes.
    std::size_t byte = IsUtf16Name(choice.Encoding)
                           ? choice.Skip + 2 * unit
                           : bytes.find('\0', choice.Skip);
    throw DecodingError("U+0000 is not allowed in XML", byte);
  }
  return decoded;
}

}  // namespace xml2code
