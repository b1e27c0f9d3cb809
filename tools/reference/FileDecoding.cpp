#include "FileDecoding.h"

#include <iconv.h>

#include <bit>
#include <cctype>
#include <cerrno>
#include <optional>

namespace xml2code {
namespace {

// Messages as the tools print them: the reason, then what names the encoding.
const std::string InvalidBytes = "invalid bytes for the encoding: ";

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
  Converter(const std::string& from, const char* to)
      : Handle(iconv_open(to, from.c_str())) {
    if (Handle == reinterpret_cast<iconv_t>(-1))
      throw DecodingError("unknown encoding: '" + from + "'", 0);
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
  for (std::size_t i = first; i < bytes.size() && text.size() < 512;
       i += step) {
    text += bytes[i];
    if (text.ends_with("?>")) break;
  }
  return text;
}

// The value of encoding="..." in an XML declaration, if there is one.
std::optional<std::string> DeclaredEncoding(const std::string& text) {
  if (!text.starts_with("<?xml") || text.size() < 6 || !IsSpace(text[5]))
    return std::nullopt;
  std::size_t end = text.find("?>");
  if (end == std::string::npos) return std::nullopt;
  std::string declaration = text.substr(0, end);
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
  std::size_t first = utf8 || little ? skip : skip + 1;
  auto declared = DeclaredEncoding(DeclarationText(bytes, first, utf8 ? 1 : 2));
  if (declared &&
      (utf8 ? Upper(*declared) != "UTF-8" : !IsUtf16Name(*declared)))
    throw DecodingError(InvalidBytes + "declares " + *declared +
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
    auto declared = DeclaredEncoding(DeclarationText(bytes, little ? 0 : 1, 2));
    if (declared && !IsUtf16Name(*declared))
      throw DecodingError(
          InvalidBytes + "declares " + *declared + " but is " + order, 0);
    return {order, 0};
  }

  auto declared = DeclaredEncoding(DeclarationText(bytes, 0, 1));
  if (!declared) return {"UTF-8", 0};
  if (IsUtf16Name(*declared))
    throw DecodingError(
        InvalidBytes + "declares " + *declared + " but has no byte-order mark",
        0);
  return {*declared, 0};
}

// Units a decoding will need, so the text is allocated once: exact for UTF-16
// and for valid UTF-8 (a unit per sequence, two for a four-byte one), an
// upper bound for single-byte encodings; iconv's E2BIG grows it otherwise.
std::size_t UnitsFor(std::string_view bytes, const std::string& encoding) {
  if (IsUtf16Name(encoding)) return bytes.size() / 2;
  if (Upper(encoding) != "UTF-8") return bytes.size();
  std::size_t units = 0;
  for (char byte : bytes) {
    auto value = static_cast<unsigned char>(byte);
    units += (value & 0xC0) != 0x80;
    units += value >= 0xF0;
  }
  return units;
}

// Where the first U+0000 of the units is in the bytes. UTF-16 spends two
// bytes a unit; the other encodings XML files can declare are ASCII-based
// and write U+0000 as one zero byte.
std::optional<std::size_t> FirstZero(std::u16string_view units,
                                     std::string_view bytes, std::size_t skip,
                                     const std::string& encoding) {
  std::size_t unit = units.find(u'\0');
  if (unit == std::u16string_view::npos) return std::nullopt;
  if (IsUtf16Name(encoding)) return skip + 2 * unit;
  return bytes.find('\0', skip);
}

void ThrowZero(std::size_t byte) {
  throw DecodingError("U+0000 in the document", byte);
}

// Decodes into UTF-16 in this machine's byte order, straight into the text:
// no second copy of the units is made.
std::u16string Decode(std::string_view bytes, std::size_t skip,
                      const std::string& encoding) {
  constexpr const char* Native =
      std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
  Converter converter(encoding, Native);
  std::string_view body = bytes.substr(skip);
  std::u16string text(UnitsFor(body, encoding) + 1, u'\0');
  char* in = const_cast<char*>(body.data());
  std::size_t inLeft = body.size();
  std::size_t used = 0;  // units written
  while (inLeft > 0) {
    char* out = reinterpret_cast<char*>(text.data() + used);
    std::size_t outLeft = (text.size() - used) * 2;
    std::size_t result = iconv(converter.Get(), &in, &inLeft, &out, &outLeft);
    int error = errno;
    used = text.size() - outLeft / 2;
    if (result != static_cast<std::size_t>(-1)) break;
    if (error == E2BIG) {  // a multi-unit expansion: grow and go on
      text.resize(text.size() + text.size() / 2 + 16);
      continue;
    }
    // A U+0000 before the bad bytes is the first fault of the file.
    std::u16string_view decoded(text.data(), used);
    if (auto zero = FirstZero(decoded, bytes, skip, encoding)) ThrowZero(*zero);
    std::size_t offset = static_cast<std::size_t>(in - bytes.data());
    if (error == EINVAL)
      throw DecodingError(
          InvalidBytes + "incomplete " + encoding + " sequence at the end",
                          offset);
    throw DecodingError(InvalidBytes + encoding, offset);
  }
  text.resize(used);
  return text;
}

}  // namespace

DecodedText DecodeXmlFile(std::string_view bytes) {
  Choice choice = ChooseEncoding(bytes);
  DecodedText decoded{Decode(bytes, choice.Skip, choice.Encoding),
                      choice.Encoding};
  if (auto zero = FirstZero(decoded.Units, bytes, choice.Skip, choice.Encoding))
    ThrowZero(*zero);
  // iconv swallows a mark it recognises itself; drop one it passed through.
  if (!decoded.Units.empty() && decoded.Units.front() == u'\uFEFF' &&
      choice.Skip == 0)
    decoded.Units.erase(0, 1);
  return decoded;
}

}  // namespace xml2code
