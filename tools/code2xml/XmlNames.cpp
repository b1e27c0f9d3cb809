#include "XmlNames.h"

#include <climits>
#include <new>

namespace code2xml {
namespace {

static_assert(sizeof(XML_Char) == sizeof(char16_t),
              "the library's own 16-bit expat answers names");

bool HasUnpairedSurrogate(std::u16string_view units) {
  for (std::size_t at = 0; at < units.size(); ++at) {
    char16_t unit = units[at];
    if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < units.size() &&
        units[at + 1] >= 0xDC00 && units[at + 1] <= 0xDFFF)
      ++at;
    else if (unit >= 0xD800 && unit <= 0xDFFF)
      return true;
  }
  return false;
}

// The encoding's name, in the parser's own 16-bit characters.
constexpr XML_Char Utf16Le[] = {'U', 'T', 'F', '-', '1', '6', 'L', 'E', 0};

}  // namespace

XmlNames::XmlNames() : Parser(XML_ParserCreate(Utf16Le)) {
  if (!Parser) throw std::bad_alloc();
}

XmlNames::~XmlNames() { XML_ParserFree(Parser); }

bool XmlNames::IsName(std::u16string_view name) {
  // An unpaired surrogate is no character at all.
  if (name.empty() || HasUnpairedSurrogate(name)) return false;
  if (Known.find(name) != Known.end()) return true;
  if (!Ask(name)) return false;
  Known.emplace(name);
  return true;
}

// Parses "<NAME/>": NAME is a name when the document is well formed and its
// only element is named exactly NAME, without attributes (so that "a b='1'"
// does not pass as a name). The document goes in as UTF-16, as the library
// gives it: the parser's tables for UTF-8 input differ from those for UTF-16
// (U+00B5 and U+00BA are names only in UTF-16).
bool XmlNames::Ask(std::u16string_view name) {
  if (name.size() > static_cast<std::size_t>(INT_MAX) / 2 - 3) return false;
  if (XML_ParserReset(Parser, Utf16Le) != XML_TRUE) throw std::bad_alloc();
  Seen.clear();
  Elements = 0;
  HasAttributes = false;
  XML_SetUserData(Parser, this);
  XML_SetStartElementHandler(
      Parser, [](void* data, const XML_Char* element, const XML_Char** atts) {
        auto& self = *static_cast<XmlNames*>(data);
        ++self.Elements;
        const XML_Char* end = element;
        while (*end != 0) ++end;
        self.Seen.assign(element, end);
        self.HasAttributes = atts[0] != nullptr;
      });
  Document.clear();
  auto append = [this](char16_t unit) {
    Document += static_cast<char>(unit & 0xFF);
    Document += static_cast<char>(unit >> 8);
  };
  append(u'<');
  for (char16_t unit : name) append(unit);
  append(u'/');
  append(u'>');
  XML_Status status = XML_Parse(Parser, Document.data(),
                                static_cast<int>(Document.size()), XML_TRUE);
  if (status != XML_STATUS_OK &&
      XML_GetErrorCode(Parser) == XML_ERROR_NO_MEMORY)
    throw std::bad_alloc();
  return status == XML_STATUS_OK && Elements == 1 && !HasAttributes &&
         Seen == name;
}

}  // namespace code2xml
