// What xml2code must give for a file, from the library's whole-bytes entry:
// the file read whole, GetCodeFromBytes measuring and then converting.
//
//   whole_bytes_reference FILE NAME
//
// Converted: the stream in UTF-8 on standard output, status 0. Not: the
// first line xml2code reports for NAME on standard output (NAME:LINE:COLUMN:
// REASON, NAME: byte offset N: REASON, or NAME: REASON), status 1.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "getcode.h"

namespace {

std::string Utf8(const std::u16string& units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size())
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

GetCodeResult Convert(const std::string& bytes, std::u16string& area) {
  GetCodeResult result{};
  result.Size = sizeof result;
  GetCodeFromBytes(bytes.data(), bytes.size(), area.data(), area.size(),
                   &result);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: whole_bytes_reference FILE NAME\n";
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) return 2;
  std::string bytes(std::istreambuf_iterator<char>(file), {});
  std::u16string area;
  GetCodeResult result = Convert(bytes, area);  // measures
  area.assign(result.Needed, u'\0');
  result = Convert(bytes, area);
  const std::string name = argv[2];
  if (result.Status == GETCODE_CONVERTED) {
    std::cout << Utf8(area.substr(0, result.Needed));
    return 0;
  }
  std::u16string report = area.substr(0, area.find(u'\0'));
  if (result.Status == GETCODE_INVALID_BYTES ||
      result.Status == GETCODE_UNKNOWN_ENCODING ||
      result.Status == GETCODE_NUL_CHARACTER) {
    std::string reason = Utf8(report);
    if (reason.starts_with("Error:")) reason.erase(0, 6);
    if (auto end = reason.find("\r\n"); end != reason.npos)
      reason.replace(end, 2, ": ");
    std::cout << name << ": byte offset " << result.ByteOffset << ": "
              << reason << "\n";
  } else if (result.Location.Line != 0) {
    std::cout << name << ":" << result.Location.Line << ":"
              << result.Location.Column << ": " << GetCodeReason(&result)
              << "\n";
  } else {
    std::cout << name << ": " << GetCodeReason(&result) << "\n";
  }
  return 1;
}
