#include "FastConverter.h"

#include <cstdint>
#include <string>

#include "Markup.h"
#include "SmallStack.h"
#include "Syntax.h"
#include "UnitScan.h"

namespace getcode {
namespace {

using namespace fast;

// Past these the checks would cost more than a lookup in a list; the engine
// walk takes such documents.
constexpr std::size_t MostAttributes = 64;
constexpr std::size_t MostDeclarations = 64;

// A stretch of character data between markup: where it is in the text, and
// what it becomes once references and line ends are resolved.
struct Run {
  char16_t Close = u'<';  // the unit that ends it: '<', or a value's quote
  const char16_t* Start = nullptr;
  std::size_t Length = 0;   // units in the text
  std::size_t Decoded = 0;  // units it stands for
  std::size_t Saved = 0;    // units that resolving takes away
  bool Plain = true;        // it stands for itself
};

struct Resolved {
  const char16_t* At;
  Reference Stands;  // for a line end, tab or LF: one unit, no reference
};

struct OpenElement {
  Name Tag;
  std::uint32_t Declarations = 0;  // namespace declarations it made
  bool HasChild = false;           // any child node: not a text element
  bool PreserveSpace = false;      // xml:space="preserve" in scope
};

struct Declaration {
  const char16_t* Prefix;
  std::size_t Length;
  bool Bound;  // xmlns:p="" unbinds p
};

class FastConverter {
 public:
  explicit FastConverter(CodeWriter& writer) : Writer(writer) {}

  bool Convert(const char16_t* text);

 private:
  bool Prolog(const char16_t*& p);
  bool Element(const char16_t*& p);
  bool StartTag(const char16_t*& p, bool& empty);
  bool EndTag(const char16_t*& p, const Run& text);
  bool Epilog(const char16_t* p);
  bool IsBound(const char16_t* prefix, std::size_t length) const;
  bool ReadText(const char16_t*& p, Run& run);
  void Resolve(const char16_t*& p, Run& run, const Reference& stands);
  bool ReadValue(const char16_t*& p, char16_t quote, Run& run);
  void WriteRun(char16_t tag, const Run& run);

  CodeWriter& Writer;
  SmallStack<OpenElement, 32> Open;
  SmallStack<Declaration, 16> Declarations;
  SmallStack<Name, 16> Attributes;    // of the start tag being read
  std::uint64_t AttributeHashes = 0;  // a bit for each name's hash
  // Where the run read last has units to resolve, and what they stand for,
  // so that writing it needs no second look.
  SmallStack<Resolved, 32> Resolves;
};

// --- character data ----------------------------------------------------------

// Remembers that the units at `p` stand for others, and passes them.
void FastConverter::Resolve(const char16_t*& p, Run& run,
                            const Reference& stands) {
  Resolves.Push({p, stands});
  run.Saved += stands.Length - stands.Count;
  run.Plain = false;
  p += stands.Length;
}

// Text up to the next markup, at `p`; checked as the engine checks it.
bool FastConverter::ReadText(const char16_t*& p, Run& run) {
  Resolves.Clear();
  run.Start = p;
  for (;;) {
    p = FindTextStop(p);
    char16_t unit = *p;
    if (unit == u'<') break;
    if (unit == u'&') {
      Reference reference = ReadReference(p);
      if (reference.Length == 0) return false;
      Resolve(p, run, reference);
    } else if (unit == u']') {
      if (p[1] == u']' && p[2] == u'>') return false;
      ++p;
    } else if (unit == u'\r') {
      Resolve(p, run, {p[1] == u'\n' ? 2u : 1u, 1, {u'\n'}});
    } else if (IsHighSurrogate(unit) && IsLowSurrogate(p[1])) {
      p += 2;
    } else {
      return false;  // the terminator, a control, a lone surrogate, U+FFFE/F
    }
  }
  run.Length = static_cast<std::size_t>(p - run.Start);
  run.Decoded = run.Length - run.Saved;
  return true;
}

// An attribute value after its opening quote, up to the closing one.
bool FastConverter::ReadValue(const char16_t*& p, char16_t quote, Run& run) {
  Resolves.Clear();
  run.Close = quote;
  run.Start = p;
  for (;;) {
    p = FindValueStop(p, quote);
    char16_t unit = *p;
    if (unit == quote) break;
    if (unit == u'&') {
      Reference reference = ReadReference(p);
      if (reference.Length == 0) return false;
      Resolve(p, run, reference);
    } else if (unit == u'\t' || unit == u'\n' || unit == u'\r') {
      // Each a space; a CR LF pair is one line end, so one space.
      Resolve(p, run, {unit == u'\r' && p[1] == u'\n' ? 2u : 1u, 1, {u' '}});
    } else if (IsHighSurrogate(unit) && IsLowSurrogate(p[1])) {
      p += 2;
    } else {
      return false;  // '<', the terminator, a control, a lone surrogate
    }
  }
  run.Length = static_cast<std::size_t>(p - run.Start);
  run.Decoded = run.Length - run.Saved;
  ++p;
  return true;
}

// Whether text stands only for white space, references included.
bool IsBlank(const Run& run) {
  const char16_t* end = run.Start + run.Length;
  for (const char16_t* p = run.Start; p < end; ++p) {
    if (IsSpace(*p)) continue;
    if (*p != u'&') return false;
    Reference reference = ReadReference(p);
    if (reference.Count != 1 || !IsSpace(reference.Units[0])) return false;
    p += reference.Length - 1;
  }
  return true;
}

// --- the converter -----------------------------------------------------------

bool FastConverter::Convert(const char16_t* text) {
  const char16_t* p = text;
  if (*p == u'\uFEFF') ++p;  // a byte-order mark, not content
  return Prolog(p) && Element(p) && Epilog(p);
}

// Up to the document element's '<'.
bool FastConverter::Prolog(const char16_t*& p) {
  if (StartsWith(p, "<?xml") && IsSpace(p[5])) {
    p += 5;
    if (!SkipXmlDeclaration(p)) return false;
  }
  for (;;) {
    p = SkipSpace(p);
    if (*p != u'<') return false;  // text, or no document element
    if (p[1] != u'?' && p[1] != u'!') return true;
    if (!SkipMisc(p)) return false;  // a document type declaration too
  }
}

// The document element and everything in it, from its '<'.
bool FastConverter::Element(const char16_t*& p) {
  for (;;) {
    bool empty;
    if (!StartTag(p, empty)) return false;
    if (empty) {
      Writer.WriteUnit(u'D');
      if (Open.Empty()) return true;
    }
    // The element's content, up to its end tag or a child's start tag.
    for (;;) {
      Run text;
      if (!ReadText(p, text)) return false;
      if (p[1] == u'/') {
        if (!EndTag(p, text)) return false;
        if (Open.Empty()) return true;
        continue;
      }
      Open.Back().HasChild = true;
      if (p[1] != u'!' && p[1] != u'?') break;  // a child element
      if (StartsWith(p, "<![CDATA[")) {
        p += 9;
        if (!SkipCdata(p)) return false;
      } else if (!SkipMisc(p)) {
        return false;
      }
    }
  }
}

// From '<' to just past '>' or "/>". An empty element's declarations are
// already out of scope when this returns.
bool FastConverter::StartTag(const char16_t*& p, bool& empty) {
  OpenElement element;
  if (!ReadName(++p, element.Tag)) return false;
  Writer.WriteTaggedField(u'N', p, element.Tag.Length);
  p += element.Tag.Length;
  if (!Open.Empty()) element.PreserveSpace = Open.Back().PreserveSpace;

  std::size_t outerDeclarations = Declarations.Size();
  Attributes.Clear();
  AttributeHashes = 0;
  bool anyPrefixed = false;
  for (;;) {
    const char16_t* afterLast = p;
    p = SkipSpace(p);
    if (*p == u'>') {
      ++p;
      empty = false;
      break;
    }
    if (*p == u'/') {
      if (p[1] != u'>') return false;
      p += 2;
      empty = true;
      break;
    }
    Name name;
    if (p == afterLast || !ReadName(p, name)) return false;
    // Names compared only when their hashes meet: most elements never do.
    std::uint64_t hash = std::uint64_t{1}
                         << ((name.Length * 7 + name.Start[0] * 5 +
                              name.Start[name.Length / 2] * 3 +
                              name.Start[name.Length - 1]) &
                             63);
    if (AttributeHashes & hash)
      for (const Name& other : Attributes)
        if (other.Length == name.Length &&
            std::char_traits<char16_t>::compare(other.Start, name.Start,
                                                name.Length) == 0)
          return false;  // a duplicate attribute
    if (Attributes.Size() == MostAttributes) return false;
    Attributes.Push(name);
    AttributeHashes |= hash;

    p += name.Length;
    if (*p != u'=') p = SkipSpace(p);  // white space here is rare
    if (*p != u'=') return false;
    if (*++p != u'"' && *p != u'\'') p = SkipSpace(p);
    char16_t quote = *p;
    if (quote != u'"' && quote != u'\'') return false;
    Run value;
    if (!ReadValue(++p, quote, value)) return false;
    Writer.WriteTaggedField(u'A', name.Start, name.Length);
    WriteRun(0, value);

    if (name.Colon == 5 && StartsWith(name.Start, "xmlns")) {
      if (Declarations.Size() == MostDeclarations) return false;
      Declarations.Push({name.Start + 6, name.Length - 6, value.Decoded != 0});
      ++element.Declarations;
    } else if (name.Colon != NoColon) {
      anyPrefixed = true;
      if (Same(name.Start, name.Length, "xml:space")) {
        if (!value.Plain) return false;  // rare enough to leave
        element.PreserveSpace = Same(value.Start, value.Length, "preserve");
      }
    }
  }

  // This element's declarations are in scope for its own names.
  const Name& tag = element.Tag;
  if (tag.Colon != NoColon && !IsBound(tag.Start, tag.Colon)) return false;
  if (anyPrefixed)
    for (const Name& name : Attributes)
      if (name.Colon != NoColon &&
          !(name.Colon == 5 && StartsWith(name.Start, "xmlns")) &&
          !IsBound(name.Start, name.Colon))
        return false;
  if (empty)
    Declarations.Shrink(outerDeclarations);
  else
    Open.Push(element);
  return true;
}

// At "</" ending `text`, the element's last stretch of character data.
bool FastConverter::EndTag(const char16_t*& p, const Run& text) {
  OpenElement& element = Open.Back();
  const char16_t* q = p + 2;
  for (std::size_t i = 0; i < element.Tag.Length; ++i)
    if (q[i] != element.Tag.Start[i]) return false;  // stops at the end
  q = SkipSpace(q + element.Tag.Length);
  if (*q != u'>') return false;
  p = q + 1;

  if (!element.HasChild && text.Length != 0 &&
      (element.PreserveSpace || !IsBlank(text)))
    WriteRun(u'T', text);
  Writer.WriteUnit(u'D');
  Declarations.Shrink(Declarations.Size() - element.Declarations);
  Open.Pop();
  return true;
}

// After the document element: only white space, comments and PIs.
bool FastConverter::Epilog(const char16_t* p) {
  for (;;) {
    p = SkipSpace(p);
    if (*p == 0) return true;
    if (*p != u'<' || !SkipMisc(p)) return false;
  }
}

bool FastConverter::IsBound(const char16_t* prefix, std::size_t length) const {
  if (Same(prefix, length, "xml")) return true;
  for (const Declaration* declaration = Declarations.end();
       declaration-- != Declarations.begin();)
    if (declaration->Length == length &&
        std::char_traits<char16_t>::compare(declaration->Prefix, prefix,
                                            length) == 0)
      return declaration->Bound;
  return false;
}

// A field of character data as the engine hands it over: references
// resolved, line ends as LF in text and every tab, LF and line end as a space
// in attribute values. `tag` 0 writes the field alone.
[[gnu::always_inline]] inline void FastConverter::WriteRun(char16_t tag,
                                                           const Run& run) {
  if (run.Plain) {
    if (tag != 0)
      Writer.WriteTaggedField(tag, run.Start, run.Length);
    else
      Writer.WriteField(run.Start, run.Length);
    return;
  }
  if (tag != 0) Writer.WriteUnit(tag);
  Writer.WritePrefix(run.Decoded);
  const char16_t* plain = run.Start;  // the units still to copy as they are
  for (const Resolved& resolve : Resolves) {
    Writer.WriteText(plain, static_cast<std::size_t>(resolve.At - plain));
    Writer.WriteText(resolve.Stands.Units, resolve.Stands.Count);
    plain = resolve.At + resolve.Stands.Length;
  }
  Writer.WriteText(plain,
                   static_cast<std::size_t>(run.Start + run.Length - plain));
}

}  // namespace

bool ConvertFast(const char16_t* XmlText, CodeWriter& writer) noexcept {
  // An odd address, or no text at all, is the engine's to handle.
  if (!XmlText ||
      reinterpret_cast<std::uintptr_t>(XmlText) % alignof(char16_t) != 0)
    return false;
  try {
    FastConverter converter(writer);
    return converter.Convert(XmlText);
  } catch (...) {
    return false;  // the limit of the output, or memory: the engine reports
  }
}

}  // namespace getcode
