// Windows: the encodings its code pages hold, by the names XML documents
// declare them with. Each character is one or two bytes and one unit.
#include <windows.h>

#include <algorithm>
#include <new>

#include "SystemDecoder.h"

namespace getcode::bytes {
namespace {

// A declared encoding name and the Windows code page that decodes it.
struct CodePageName {
  const char* Name;
  UINT Page;
};

// Names are held in upper case, which PageOf compares against.
constexpr CodePageName CodePages[] = {
    {"ISO-8859-1", 28591},  {"LATIN1", 28591},      {"ISO-8859-2", 28592},
    {"ISO-8859-3", 28593},  {"ISO-8859-4", 28594},  {"ISO-8859-5", 28595},
    {"ISO-8859-6", 28596},  {"ISO-8859-7", 28597},  {"ISO-8859-8", 28598},
    {"ISO-8859-9", 28599},  {"ISO-8859-13", 28603}, {"ISO-8859-15", 28605},
    {"WINDOWS-1250", 1250}, {"WINDOWS-1251", 1251}, {"WINDOWS-1252", 1252},
    {"WINDOWS-1253", 1253}, {"WINDOWS-1254", 1254}, {"WINDOWS-1255", 1255},
    {"WINDOWS-1256", 1256}, {"WINDOWS-1257", 1257}, {"WINDOWS-1258", 1258},
    {"WINDOWS-874", 874},   {"US-ASCII", 20127},    {"ASCII", 20127},
    {"KOI8-R", 20866},      {"KOI8-U", 21866},      {"SHIFT_JIS", 932},
    {"WINDOWS-31J", 932},   {"EUC-JP", 20932},      {"GBK", 936},
    {"GB2312", 936},        {"BIG5", 950},          {"EUC-KR", 51949},
    {"IBM437", 437},        {"IBM850", 850},        {"IBM866", 866}};

// ASCII-only: bytes outside a-z pass through unchanged.
char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// Lengths must match before the case-blind compare, so "latin1" finds LATIN1 but "latin" finds
// nothing. A result of 0 means no match, and every caller here checks for it first.
UINT PageOf(const std::string& name) {
  for (const CodePageName& page : CodePages) {
    std::string_view known(page.Name);
    if (known.size() == name.size() &&
        std::equal(known.begin(), known.end(), name.begin(),
                   [](char a, char b) { return a == Upper(b); }))
      return page.Page;
  }
  return 0;
}

// The bytes of the character at `at`: two after a lead byte of a double-byte
// code page, else one.
std::size_t CharacterBytes(UINT page, const CPINFO& info, std::string_view body,
                           std::size_t at) {
  // Only a page whose characters reach two bytes has lead bytes.
  if (info.MaxCharSize == 2 &&
      IsDBCSLeadByteEx(page, static_cast<BYTE>(body[at])))
    return 2;
  return 1;
}

// With MB_ERR_INVALID_CHARS, an invalid sequence makes the call return 0; `room` is in units.
int Convert(UINT page, std::string_view bytes, char16_t* out, int room) {
  return MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(),
                             static_cast<int>(bytes.size()),
                             reinterpret_cast<wchar_t*>(out), room);
}

}  // namespace

// Returns false for an unknown name or a page of wider characters, leaving text alone. Otherwise
// it returns true even when a fault is found, which Found and Byte then name, with Units counting
// the units decoded before it.
bool DecodeNamed(const std::string& name, std::string_view body, Text& text,
                 DecodeOutcome& outcome) {
  UINT page = PageOf(name);
  CPINFO info{};
  if (page == 0 || !GetCPInfo(page, &info) || info.MaxCharSize > 2)
    return false;
  // Each character of one or two bytes decodes to one unit, so body.size() units suffice, plus one
  // more.
  if (body.size() > SIZE_MAX / sizeof(char16_t) - 1) throw std::bad_alloc();
  text.Units.reset(new char16_t[body.size() + 1]);
  char16_t* out = text.Units.get();
  std::size_t at = 0;
  // In pieces that end between characters, each converted whole; a piece
  // that fails is gone through a character at a time to find the fault.
  constexpr std::size_t Piece = 1 << 16;
  while (at < body.size()) {
    std::size_t end = at;
    // A piece grows by whole characters until it reaches 65,536 bytes.
    while (end < body.size() && end - at < Piece)
      end += CharacterBytes(page, info, body, end);
    // A final lead byte pushes end one past the body. Stepping back two puts end before that lead
    // byte: for a size of 5 with a lead byte at 4, end goes from 6 to 4. The character pass then
    // reports it.
    if (end > body.size()) end -= 2;  // a lead byte at the very end
    // Room equals the piece's bytes, since units never outnumber bytes.
    int written = end > at ? Convert(page, body.substr(at, end - at), out,
                                     static_cast<int>(end - at))
                           : 0;
    if (written > 0) {
      out += written;
      at = end;
      continue;
    }
    // The failed piece is decoded one character at a time. If every character converts, this pass
    // ends at the piece's end and the outer loop goes on.
    while (at < body.size()) {
      std::size_t size = CharacterBytes(page, info, body, at);
      // A lead byte with no byte after it is Incomplete at its own offset.
      if (size > body.size() - at) {
        outcome.Found = Fault::Incomplete;
        outcome.Byte = at;
        break;
      }
      int one = Convert(page, body.substr(at, size), out, 2);
      if (one <= 0) {
        outcome.Found = Fault::Invalid;
        outcome.Byte = at;
        break;
      }
      out += one;
      at += size;
      if (at >= end) break;
    }
    if (outcome.Found != Fault::None) break;
  }
  // Counted on success and on a fault alike: the units before the fault.
  outcome.Units = static_cast<std::size_t>(out - text.Units.get());
  return true;
}

// The byte offset after the first `units` characters, clamped to the body; 0 for an unknown page.
std::size_t NamedBytesFor(const std::string& name, std::string_view body,
                          std::size_t units) noexcept {
  UINT page = PageOf(name);
  CPINFO info{};
  if (page == 0 || !GetCPInfo(page, &info)) return 0;
  std::size_t at = 0;
  for (; units > 0 && at < body.size(); --units)
    at += CharacterBytes(page, info, body, at);
  return std::min(at, body.size());
}

// Open only for pages of at most two bytes per character; Page and MaxChar serve Next.
NamedReader::NamedReader(const std::string& name) noexcept {
  UINT page = PageOf(name);
  CPINFO info{};
  Open = page != 0 && GetCPInfo(page, &info) && info.MaxCharSize <= 2;
  if (Open) {
    Page = page;
    MaxChar = info.MaxCharSize;
  }
}

NamedReader::~NamedReader() = default;

NamedReader::Step NamedReader::Next(std::string_view bytes, char16_t* out) {
  CPINFO info{};
  // CharacterBytes reads only MaxCharSize, so the rest of the struct may stay zero.
  info.MaxCharSize = MaxChar;
  std::size_t size = CharacterBytes(Page, info, bytes, 0);
  // Only a lead byte is at hand, with nothing after it.
  if (size > bytes.size()) return {Fault::Incomplete, 0, 0};
  int units = Convert(Page, bytes.substr(0, size), out, static_cast<int>(Room));
  if (units <= 0) return {Fault::Invalid, 0, 0};
  // The bytes taken and the units written for one character.
  return {Fault::None, size, static_cast<std::size_t>(units)};
}

}  // namespace getcode::bytes
