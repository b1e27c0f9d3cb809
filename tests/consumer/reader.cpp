// Converts a document through the installed library and reads the stream
// back through the installed reader (getcode::reader or getcode-reader.pc).
#include <getcode.h>

#include <cstdio>
#include <getcode_reader.hpp>
#include <string>

int main() {
  char16_t area[64] = {};
  std::size_t needed = 0;
  if (!GetCodeEx(u"<a x='1'><b>hi</b></a>", area, 64, &needed)) return 1;
  getcode::CodeReader reader(std::u16string_view(area, needed));
  std::string seen;
  while (auto record = reader.Next()) {
    seen += "NATD"[static_cast<int>(record->Kind)];
    for (char16_t unit : record->Name) seen += static_cast<char>(unit);
    for (char16_t unit : record->Value) seen += static_cast<char>(unit);
    seen += ' ';
  }
  if (reader.Fault() || seen != "Na Ax1 Nb Thi Db Da ") {
    std::fprintf(stderr, "unexpected records: %s\n", seen.c_str());
    return 1;
  }
  std::printf("getcode reader: %s\n", seen.c_str());
  return 0;
}
