#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace getcode::bench {

// Writes a code stream from the UTF-8 names and text that the peer parsers
// hand out, converting to UTF-16 as it goes. Knows the record format only.
class CodeStream {
 public:
  explicit CodeStream(std::u16string& out) : Out(out) {}

  void Unit(char16_t unit) { Out.push_back(unit); }

  // A field built from pieces: the length prefix is reserved first and
  // filled in once the units are counted.
  void BeginField();
  void AppendUtf8(std::string_view utf8);
  void EndField();

  void Field(std::string_view utf8) {
    BeginField();
    AppendUtf8(utf8);
    EndField();
  }

 private:
  std::u16string& Out;
  std::size_t FieldStart = 0;
};

// True when the text has only the four XML white space characters.
bool IsBlank(std::string_view utf8);

}  // namespace getcode::bench
