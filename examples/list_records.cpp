// Converts one XML file, in whatever encoding it declares, and lists the
// records of its code stream, indented by depth; or says why it fails.
#include <getcode.h>

#include <cstdio>
#include <fstream>
#include <getcode_reader.hpp>
#include <iterator>
#include <string>
#include <vector>

// UTF-16 units as UTF-8; the library writes surrogates only in pairs.
static std::string Utf8(std::u16string_view units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size())
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Why the file fails: decoding faults have a byte offset, faults of the
// document a line and column, the rest no place.
static int Fail(const char* path, const GetCodeResult& result) {
  switch (result.Status) {
    case GETCODE_INVALID_BYTES:
    case GETCODE_UNKNOWN_ENCODING:
    case GETCODE_NUL_CHARACTER:
      std::fprintf(stderr, "%s: byte offset %zu: %s\n", path, result.ByteOffset,
                   GetCodeReason(&result));
      break;
    case GETCODE_NOT_WELL_FORMED:
    case GETCODE_UNBOUND_PREFIX:
    case GETCODE_OUTPUT_LIMIT:
      std::fprintf(stderr, "%s:%zu:%zu: %s\n", path, result.Location.Line,
                   result.Location.Column, GetCodeReason(&result));
      break;
    default:
      std::fprintf(stderr, "%s: %s\n", path, GetCodeReason(&result));
  }
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.xml\n", argv[0]);
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) {
    std::perror(argv[1]);
    return 2;
  }
  const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};

  // Capacity 0 only measures: a document that converts reports
  // GETCODE_AREA_TOO_SMALL and the units its stream needs; any other status
  // already says why it fails.
  GetCodeResult result{};
  result.Size = sizeof result;
  GetCodeFromBytes(bytes.data(), bytes.size(), nullptr, 0, &result);
  if (result.Status != GETCODE_AREA_TOO_SMALL) return Fail(argv[1], result);
  std::u16string stream(result.Needed, u'\0');
  if (!GetCodeFromBytes(bytes.data(), bytes.size(), stream.data(),
                        stream.size(), &result))
    return Fail(argv[1], result);

  getcode::CodeReader reader(stream);
  while (auto record = reader.Next()) {
    const std::string name = Utf8(record->Name);
    const std::string value = Utf8(record->Value);
    const int indent = 2 * static_cast<int>(record->Depth - 1);
    switch (record->Kind) {
      case getcode::RecordKind::ElementStart:
        std::printf("%*sN %s\n", indent, "", name.c_str());
        break;
      case getcode::RecordKind::Attribute:
        std::printf("%*sA %s=\"%s\"\n", indent + 2, "", name.c_str(),
                    value.c_str());
        break;
      case getcode::RecordKind::Text:
        std::printf("%*sT \"%s\"\n", indent + 2, "", value.c_str());
        break;
      case getcode::RecordKind::ElementEnd:
        std::printf("%*sD %s\n", indent, "", name.c_str());
        break;
    }
  }
  // A stream with more than one reading is the only one of the library's
  // the reader stops on.
  if (const auto& fault = reader.Fault()) {
    std::fprintf(stderr, "%s: stream unit %zu: %s\n", argv[1], fault->Offset,
                 fault->Message.c_str());
    return 1;
  }
  return 0;
}
