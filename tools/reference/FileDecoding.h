#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace xml2code {

// Bytes that cannot be read as the encoding the file itself names, with the
// message the tools print for them. ByteOffset counts from 0: the first byte
// of the file is at offset 0.
class DecodingError : public std::runtime_error {
 public:
  DecodingError(const std::string& message, std::size_t byteOffset)
      : std::runtime_error(message), ByteOffset(byteOffset) {}
  std::size_t ByteOffset;
};

struct DecodedText {
  std::u16string Units;  // without a byte-order mark
  std::string Encoding;  // the encoding the bytes were read as
};

// Reads an XML file's bytes as XML prescribes: a byte-order mark (UTF-8,
// UTF-16LE, UTF-16BE) decides; else the encoding its declaration names (any
// that iconv knows); else UTF-8. Throws DecodingError for the first fault:
// bytes invalid in that encoding, or U+0000, which the library would take as
// the end.
DecodedText DecodeXmlFile(std::string_view bytes);

}  // namespace xml2code
