#include "EncodingChoice.h"

#include "DeclarationScan.h"

namespace getcode::bytes {
namespace {

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

bool SameUpper(std::string_view name, std::string_view upper) {
  if (name.size() != upper.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (Upper(name[i]) != upper[i]) return false;
  return true;
}

// The encodings of 16 and 32 bits, the list getcode.h gives: a file without
// a byte-order mark cannot be read in them. Those of 16 bits agree with a
// UTF-16 mark.
struct WideEncoding {
  std::string_view Name;  // in upper case
  bool Utf16;
};

constexpr WideEncoding WideEncodings[] = {
    {"UTF-16", true},     {"UTF-16LE", true},  {"UTF-16BE", true},
    {"UTF16", true},      {"UTF16LE", true},   {"UTF16BE", true},
    {"UCS-2", true},      {"UCS-2LE", true},   {"UCS-2BE", true},
    {"UCS2", true},       {"UNICODE", true},   {"UNICODELITTLE", true},
    {"UNICODEBIG", true}, {"CSUNICODE", true}, {"ISO-10646-UCS-2", true},
    {"UTF-32", false},    {"UTF-32LE", false}, {"UTF-32BE", false},
    {"UTF32", false},     {"UTF32LE", false},  {"UTF32BE", false},
    {"UCS-4", false},     {"UCS-4LE", false},  {"UCS-4BE", false},
    {"UCS4", false},      {"CSUCS4", false},   {"ISO-10646-UCS-4", false}};

const WideEncoding* WideEncodingNamed(std::string_view name) {
  for (const WideEncoding& wide : WideEncodings)
    if (SameUpper(name, wide.Name)) return &wide;
  return nullptr;
}

// The encoding the declaration after the first `skip` bytes names, into
// `choice.Declared`; a malformed declaration is noted instead. Whether it
// names one.
bool ReadDeclaration(std::string_view bytes, std::size_t skip, CharUnits units,
                     Choice& choice) {
  std::string_view text = bytes.substr(skip);
  DeclarationScan scan = ScanDeclaration(text, units);
  if (scan.Found == Declaration::Malformed)
    choice.MalformedEnd = skip + scan.End;
  if (scan.Found != Declaration::Whole || scan.NameSize == 0) return false;
  choice.Declared = DeclaredName(text, units, scan);
  return true;
}

// The starts that choose a reading before any declaration is read: the
// byte-order marks, then "<?" in UTF-16 without one.
struct Mark {
  std::string_view Bytes;
  Form Reading;
  CharUnits Units;
  bool IsMark = true;
};

constexpr Mark Starts[] = {
    {"\xEF\xBB\xBF", Form::Utf8, CharUnits::Single},
    {"\xFF\xFE", Form::Utf16Le, CharUnits::Utf16Le},
    {"\xFE\xFF", Form::Utf16Be, CharUnits::Utf16Be},
    {std::string_view("<\0?\0", 4), Form::Utf16Le, CharUnits::Utf16Le, false},
    {std::string_view("\0<\0?", 4), Form::Utf16Be, CharUnits::Utf16Be, false}};

// A mark decides; a declaration that names another encoding contradicts it.
Choice FollowMark(std::string_view bytes, const Mark& mark) {
  Choice choice;
  choice.Reading = mark.Reading;
  choice.Skip = mark.Bytes.size();
  if (ReadDeclaration(bytes, choice.Skip, mark.Units, choice) &&
      (mark.Reading == Form::Utf8 ? !SameUpper(choice.Declared, "UTF-8")
                                  : !IsUtf16Name(choice.Declared)))
    choice.Fault = ChoiceFault::MarkContradicted;
  return choice;
}

}  // namespace

bool IsUtf16Name(std::string_view name) noexcept {
  const WideEncoding* wide = WideEncodingNamed(name);
  return wide && wide->Utf16;
}

Opening OpeningOf(std::string_view bytes) noexcept {
  Opening opening;
  for (const Mark& start : Starts)
    if (bytes.size() < start.Bytes.size() && start.Bytes.starts_with(bytes))
      opening.Undecided = true;
  for (const Mark& start : Starts)
    if (bytes.starts_with(start.Bytes)) {
      opening.Skip = start.IsMark ? start.Bytes.size() : 0;
      opening.Units = start.Units;
      break;
    }
  return opening;
}

Choice ChooseEncoding(std::string_view bytes) {
  Choice choice;
  for (const Mark& start : Starts) {
    if (!bytes.starts_with(start.Bytes)) continue;
    if (start.IsMark) return FollowMark(bytes, start);
    // UTF-16 without a mark shows itself by "<?" with zero bytes beside it.
    choice.Reading = start.Reading;
    if (ReadDeclaration(bytes, 0, start.Units, choice) &&
        !IsUtf16Name(choice.Declared))
      choice.Fault = ChoiceFault::Utf16Contradicted;
    return choice;
  }

  if (!ReadDeclaration(bytes, 0, CharUnits::Single, choice))
    return choice;  // UTF-8
  if (WideEncodingNamed(choice.Declared)) {
    choice.Fault = ChoiceFault::WideUnmarked;
    return choice;
  }
  // Only the exact name is taken as UTF-8 here; its other spellings go to the
  // system's converter, which reads them the same way.
  choice.Reading =
      SameUpper(choice.Declared, "UTF-8") ? Form::Utf8 : Form::Named;
  choice.NamedByDeclaration = true;
  return choice;
}

std::string_view NameOf(const Choice& choice) noexcept {
  if (choice.NamedByDeclaration) return choice.Declared;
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
  return choice.Declared;
}

}  // namespace getcode::bytes
