#include "Markup.h"

#include <string>

#include "Syntax.h"
#include "UnitScan.h"

namespace getcode::fast {
namespace {

// One pseudo-attribute of the XML declaration, `name S? = S? "value"`.
bool ReadPseudo(Cursor& p, const char* name, const char16_t*& value,
                std::size_t& length) {
  if (!StartsWith(p, name)) return false;
  p += std::char_traits<char>::length(name);
  p = SkipSpace(p);
  if (*p != u'=') return false;
  p = SkipSpace(p + 1);
  char16_t quote = *p;
  if (quote != u'"' && quote != u'\'') return false;
  value = (++p).Place();
  for (; *p != quote; ++p)
    if (*p == 0) return false;
  length = p.Since(value);
  ++p;
  return true;
}

// 1.0, or a later 1.x, which the engine reads by the rules of 1.0 too.
bool IsVersion(const char16_t* value, std::size_t length) {
  if (length < 3 || value[0] != u'1' || value[1] != u'.') return false;
  for (std::size_t i = 2; i < length; ++i)
    if (value[i] < u'0' || value[i] > u'9') return false;
  return true;
}

bool IsEncodingName(const char16_t* name, std::size_t length) {
  if (length == 0 || !((name[0] | 0x20) >= u'a' && (name[0] | 0x20) <= u'z'))
    return false;
  for (std::size_t i = 1; i < length; ++i)
    if (!(name[i] < 128 && (Names.Of[name[i]] & NameClasses::Follow)))
      return false;
  return true;
}

// The body of a comment, CDATA section or PI up to just past its end, which
// starts with `stop`. At each `stop`, `end` gives the length of the end that
// starts there, 0 when it is none, or -1 for a fault.
template <class End>
bool SkipBody(Cursor& p, char16_t stop, End end) {
  const RunScans& scans = ChosenScans();
  for (;;) {
    p = FindMarkupStop(p, stop, scans);
    if (*p == stop) {
      int length = end(p);
      if (length < 0) return false;
      p += length > 0 ? length : 1;
      if (length > 0) return true;
    } else if (*p == u'\r') {
      ++p;
    } else if (IsHighSurrogate(*p) && IsLowSurrogate(p[1])) {
      p += 2;
    } else {
      return false;  // the terminator, a control, a lone surrogate, U+FFFE/F
    }
  }
}

}  // namespace

bool SkipComment(Cursor& p) {
  return SkipBody(p, u'-', [](Cursor at) {
    if (at[1] != u'-') return 0;
    return at[2] == u'>' ? 3 : -1;  // "--" inside a comment
  });
}

bool SkipCdata(Cursor& p) {
  return SkipBody(p, u']', [](Cursor at) {
    return at[1] == u']' && at[2] == u'>' ? 3 : 0;
  });
}

bool SkipInstruction(Cursor& p) {
  Name target;
  if (!ReadName(p, target) || target.Colon != NoColon) return false;
  // "xml" in any case is reserved: only the declaration may use it.
  if (target.Length == 3 && (p[0] | 0x20) == u'x' &&
      (p[1] | 0x20) == u'm' && (p[2] | 0x20) == u'l')
    return false;
  p += target.Length;
  if (p[0] == u'?' && p[1] == u'>') {
    p += 2;
    return true;
  }
  if (!IsSpace(*p)) return false;
  return SkipBody(p, u'?',
                  [](Cursor at) { return at[1] == u'>' ? 2 : 0; });
}

// A comment or processing instruction at `p` ('<'), outside or inside the
// document element; false for anything else.
bool SkipMisc(Cursor& p) {
  if (p[1] == u'?') {
    p += 2;
    return SkipInstruction(p);
  }
  if (StartsWith(p, "<!--")) {
    p += 4;
    return SkipComment(p);
  }
  return false;
}

// After "<?xml" and white space. Version 1.x, read as 1.0; the encoding it
// names does not change how the text is read.
bool SkipXmlDeclaration(Cursor& p, bool& standalone) {
  const char16_t* value;
  std::size_t length;
  p = SkipSpace(p);
  if (!ReadPseudo(p, "version", value, length) || !IsVersion(value, length))
    return false;
  bool spaced = IsSpace(*p);
  p = SkipSpace(p);
  if (spaced && *p == u'e') {
    if (!ReadPseudo(p, "encoding", value, length) ||
        !IsEncodingName(value, length))
      return false;
    spaced = IsSpace(*p);
    p = SkipSpace(p);
  }
  if (spaced && *p == u's') {
    if (!ReadPseudo(p, "standalone", value, length) ||
        !(Same(value, length, "yes") || Same(value, length, "no")))
      return false;
    standalone = Same(value, length, "yes");
    p = SkipSpace(p);
  }
  if (p[0] != u'?' || p[1] != u'>') return false;
  p += 2;
  return true;
}

}  // namespace getcode::fast
