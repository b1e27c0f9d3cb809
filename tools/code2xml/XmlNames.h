#pragma once

#include <expat.h>

#include <set>
#include <string>
#include <string_view>

namespace code2xml {

// Whether units are one XML name as the library's parser reads names: asks
// the parser itself (expat, without namespace processing, so a colon is
// an ordinary name character, in the 16-bit build the library links) rather
// than keeping its tables here. Each distinct name is asked once.
class XmlNames {
 public:
  XmlNames();
  ~XmlNames();
  XmlNames(const XmlNames&) = delete;
  XmlNames& operator=(const XmlNames&) = delete;

  bool IsName(std::u16string_view name);

 private:
  bool Ask(std::u16string_view name);

  XML_Parser Parser;
  std::set<std::u16string, std::less<>> Known;  // names found valid
  std::string Document;  // UTF-16LE bytes, reused for each question
  std::u16string Seen;   // the element name the parser reported
  int Elements = 0;      // elements it reported
  bool HasAttributes = false;
};

}  // namespace code2xml
