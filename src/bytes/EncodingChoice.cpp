#include "EncodingChoice.h"

namespace getcode::bytes {
namespace {

bool IsSpace(char byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

bool SameUpper(std::string_view name, std::string_view upper) {
  if (name.size() != upper.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (Upper(name[i]) != upper[i]) return false;
  return true;
}

// The start of a file read as ASCII, up to and with the first "?>": every
// byte from `first` on, or every second one (the other being 0 in UTF-16).
struct DeclarationText {
  char Chars[EncodingName::Most] = {};
  std::size_t Size = 0;

  std::string_view View() const { return {Chars, Size}; }
};

DeclarationText ReadDeclaration(std::string_view bytes, std::size_t first,
                                std::size_t step) {
  DeclarationText text;
  for (std::size_t i = first;
       i < bytes.size() && text.Size < EncodingName::Most;) {
    text.Chars[text.Size++] = bytes[i];
    if (text.View().ends_with("?>")) break;
    if (bytes.size() - i <= step) break;
    i += step;
  }
  return text;
}

// The value of encoding="..." in an XML declaration, if there is one.
bool DeclaredEncoding(std::string_view text, EncodingName& name) {
  if (!text.starts_with("<?xml") || text.size() < 6 || !IsSpace(text[5]))
    return false;
  std::size_t end = text.find("?>");
  if (end == std::string_view::npos) return false;
  std::string_view declaration = text.substr(0, end);
  std::size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return false;
  at += 8;
  while (at < declaration.size() && IsSpace(declaration[at])) ++at;
  if (at == declaration.size() || declaration[at] != '=') return false;
  ++at;
  while (at < declaration.size() && IsSpace(declaration[at])) ++at;
  if (at == declaration.size()) return false;
  char quote = declaration[at];
  if (quote != '"' && quote != '\'') return false;
  std::size_t close = declaration.find(quote, at + 1);
  if (close == std::string_view::npos) return false;
  std::string_view value = declaration.substr(at + 1, close - at - 1);
  name.Size = value.size();  // below Most: the text holds more than the value
  value.copy(name.Chars, value.size());
  name.Chars[name.Size] = '\0';
  return true;
}

struct Mark {
  std::string_view Bytes;
  Form Reading;
};

constexpr Mark Marks[] = {{"\xEF\xBB\xBF", Form::Utf8},
                          {"\xFF\xFE", Form::Utf16Le},
                          {"\xFE\xFF", Form::Utf16Be}};

// A mark decides; a declaration that names another encoding contradicts it.
Choice FollowMark(std::string_view bytes, const Mark& mark) {
  Choice choice;
  choice.Reading = mark.Reading;
  choice.Skip = mark.Bytes.size();
  bool utf8 = mark.Reading == Form::Utf8;
  std::size_t first =
      mark.Reading == Form::Utf16Be ? choice.Skip + 1 : choice.Skip;
  if (DeclaredEncoding(ReadDeclaration(bytes, first, utf8 ? 1 : 2).View(),
                       choice.Declared) &&
      (utf8 ? !SameUpper(choice.Declared.View(), "UTF-8")
            : !IsUtf16Name(choice.Declared.View())))
    choice.Fault = ChoiceFault::MarkContradicted;
  return choice;
}

}  // namespace

bool IsUtf16Name(std::string_view name) noexcept {
  return SameUpper(name, "UTF-16") || SameUpper(name, "UTF-16LE") ||
         SameUpper(name, "UTF-16BE") || SameUpper(name, "UTF16") ||
         SameUpper(name, "UCS-2");
}

Choice ChooseEncoding(std::string_view bytes) noexcept {
  for (const Mark& mark : Marks)
    if (bytes.starts_with(mark.Bytes)) return FollowMark(bytes, mark);

  Choice choice;
  // UTF-16 without a mark shows itself by "<?" with zero bytes beside it.
  bool little = bytes.starts_with(std::string_view("<\0?\0", 4));
  bool big = bytes.starts_with(std::string_view("\0<\0?", 4));
  if (little || big) {
    choice.Reading = little ? Form::Utf16Le : Form::Utf16Be;
    if (DeclaredEncoding(ReadDeclaration(bytes, little ? 0 : 1, 2).View(),
                         choice.Declared) &&
        !IsUtf16Name(choice.Declared.View()))
      choice.Fault = ChoiceFault::Utf16Contradicted;
    return choice;
  }

  if (!DeclaredEncoding(ReadDeclaration(bytes, 0, 1).View(), choice.Declared))
    return choice;  // UTF-8
  if (IsUtf16Name(choice.Declared.View())) {
    choice.Fault = ChoiceFault::Utf16Unmarked;
    return choice;
  }
  // Only the exact name is taken as UTF-8 here; its other spellings go to the
  // system's converter, which reads them the same way.
  choice.Reading =
      SameUpper(choice.Declared.View(), "UTF-8") ? Form::Utf8 : Form::Named;
  choice.NamedByDeclaration = true;
  return choice;
}

std::string_view NameOf(const Choice& choice) noexcept {
  if (choice.NamedByDeclaration) return choice.Declared.View();
  switch (choice.Reading) {
    case Form::Utf8:
      return "UTF-8";
    case Form::Utf16Le:
      return "UTF-16LE";
    case Form::Utf16Be:
      return "UTF-16BE";
    case Form::Named:
      break;
  }
  return choice.Declared.View();
}

}  // namespace getcode::bytes
