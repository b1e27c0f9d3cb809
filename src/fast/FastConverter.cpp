#include "FastConverter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Declarations.h"
#include "NameHomes.h"
#include "DocumentType.h"
#include "Markup.h"
#include "Syntax.h"
#include "UnitScan.h"
#include "model/DocumentModel.h"
#include "writer/OutputBound.h"

namespace getcode {
namespace {

using namespace fast;

// Past this the duplicate check would cost more than a lookup in a list; the
// engine walk takes such start tags.
constexpr std::size_t MostAttributes = 64;
// The places to resolve that a text run remembers from its scan; a run with
// more is resolved again as it is written, so memory never grows with them.
constexpr std::size_t MostResolves = 64;

// A stretch of character data between markup: where it is in the text, and
// what it becomes once references and line ends are resolved.
struct Run {
  const char16_t* Start = nullptr;
  std::size_t Length = 0;   // units in the text
  std::size_t Decoded = 0;  // units it stands for
  std::size_t Saved = 0;    // units that resolving takes away
  std::size_t Added = 0;    // units that entities' replacement texts add
  bool Plain = true;        // it stands for itself
  bool Value = false;       // an attribute value: tab and line ends are spaces
  // The document's entities, when the run refers to one.
  Declarations* Entities = nullptr;

  const char16_t* Begin() const { return Start; }
  const char16_t* End() const { return Start + Length; }
};

// Read again inside the run, whose end bounds it: its references were read
// whole once, and read alike.
Reference ReadReferenceIn(const Run& run, const char16_t* at) {
  const Cursor place(at, run.End());
  return run.Entities ? ReadAnyReference(place, *run.Entities, run.Value)
                      : ReadReference(place);
}

struct Resolved {
  const char16_t* At;
  Reference Stands;  // for a line end, tab or LF: one unit, no reference
};

// Hands `out` the units a run stands for, in order, resolving it afresh.
template <class Out>
void Decode(const Run& run, Out out) {
  // Padded past the writer's short copies (up to 16 bytes) and into its
  // long one's range, which it never takes for one unit: GCC cannot see
  // that through Decode's callback and would warn of a read past the array.
  static constexpr char16_t LineEnd[16] = {u'\n', u' '};
  const char16_t* p = run.Begin();
  const char16_t* end = run.End();
  const char16_t* plain = p;
  while (p < end) {
    const char16_t unit = *p;
    std::size_t skip;
    if (unit == u'&') {
      Reference reference = ReadReferenceIn(run, p);
      out(plain, static_cast<std::size_t>(p - plain));
      out(reference.Stands(), reference.Count);
      skip = reference.Length;
    } else if (unit == u'\r' ||
               (run.Value && (unit == u'\t' || unit == u'\n'))) {
      out(plain, static_cast<std::size_t>(p - plain));
      out(&LineEnd[run.Value], 1);
      skip = unit == u'\r' && p + 1 < end && p[1] == u'\n' ? 2 : 1;
    } else {
      ++p;
      continue;
    }
    p += skip;
    plain = p;
  }
  out(plain, static_cast<std::size_t>(end - plain));
}

// Writes a run that does not stand for itself as one field, resolved afresh.
template <class Writer>
void WriteDecoded(Writer& writer, const Run& run) {
  writer.WritePrefix(run.Decoded);
  Decode(run, [&](const char16_t* units, std::size_t count) {
    writer.WriteText(units, count);
  });
}

// An attribute value as the document model takes it.
struct ValueRun {
  const Run& Units;

  bool IsEmpty() const { return Units.Decoded == 0; }

  bool Is(std::u16string_view text) const {
    if (Units.Decoded != text.size()) return false;
    if (Units.Plain)
      return std::u16string_view(Units.Begin(), Units.Length) == text;
    bool same = true;
    std::size_t at = 0;
    Decode(Units, [&](const char16_t* units, std::size_t count) {
      same =
          same && text.substr(at, count) == std::u16string_view(units, count);
      at += count;
    });
    return same;
  }

  template <class Writer>
  void WriteField(Writer& writer) const {
    if (Units.Plain)
      writer.WriteField(Units.Begin(), Units.Length);
    else
      WriteDecoded(writer, Units);
  }
};

// Whether text stands only for white space, references included.
bool StandsForBlank(const Run& run) {
  const char16_t* end = run.End();
  for (const char16_t* p = run.Begin(); p < end; ++p) {
    if (IsSpace(*p)) continue;
    if (*p != u'&') return false;
    Reference reference = ReadReferenceIn(run, p);
    const char16_t* stands = reference.Stands();
    for (std::size_t i = 0; i < reference.Count; ++i)
      if (!IsSpace(stands[i])) return false;
    p += reference.Length - 1;
  }
  return true;
}

// An element's last run of text as the document model takes it: written
// from the places its scan remembered, when it remembered them all.
struct TextRun {
  const Run& Units;
  const Resolved* Resolves;
  std::size_t Count;  // of Resolves; above MostResolves: resolve afresh

  bool IsEmpty() const { return Units.Decoded == 0; }
  bool IsBlank() const { return StandsForBlank(Units); }

  template <class Writer>
  void WriteTagged(Writer& writer, char16_t tag) const {
    if (Units.Plain) {
      writer.WriteTaggedField(tag, Units.Begin(), Units.Length);
      return;
    }
    writer.WriteUnit(tag);
    if (Count > MostResolves) return WriteDecoded(writer, Units);
    writer.WritePrefix(Units.Decoded);
    const char16_t* plain = Units.Begin();  // units still to copy as they are
    for (const Resolved* resolve = Resolves; resolve != Resolves + Count;
         ++resolve) {
      writer.WriteText(plain, static_cast<std::size_t>(resolve->At - plain));
      writer.WriteText(resolve->Stands.Stands(), resolve->Stands.Count);
      plain = resolve->At + resolve->Stands.Length;
    }
    writer.WriteText(plain, static_cast<std::size_t>(Units.End() - plain));
  }
};

// No text: an empty element's.
struct NoText {
  bool IsEmpty() const { return true; }
  bool IsBlank() const { return true; }
  void WriteTagged(CodeWriter&, char16_t) const {}
};

// What an open element keeps of its name: where it is, for its end tag.
struct OpenName {
  const char16_t* Start;
  std::size_t Length;
};

struct Attribute {
  Name Named;
  Run Value;
};

// The attributes of a start tag, read whole before any of its records is
// written: a start tag the engine refuses leaves nothing of itself behind.
struct StartTagAttributes {
  const SmallStack<Attribute, 16>& Read;

  std::size_t Size() const { return Read.Size(); }
  NameView Name(std::size_t i) const {
    const fast::Name& name = Read[i].Named;
    return {{name.Start, name.Length}, name.Colon};
  }
  ValueRun Value(std::size_t i) const { return {Read[i].Value}; }
  // Of every name and value, at most SIZE_MAX.
  std::size_t UnitCount() const {
    std::size_t units = 0;
    for (const Attribute& attribute : Read)
      units = SaturatedSum(
          units, SaturatedSum(attribute.Named.Length, attribute.Value.Decoded));
    return units;
  }
};

class FastConverter {
 public:
  explicit FastConverter(CodeWriter& writer, FastHost* host = nullptr)
      : Writer(writer), Model(writer), Host(host) {}

  bool Convert(Cursor text);
  FastResume::Step Resume(const char16_t* text, std::size_t length,
                          std::size_t from, std::uint64_t dropped, bool last,
                          std::size_t& settled);
  FastDecline Reason() const;
  std::uint64_t DeclarationWork() const { return Typed ? Typed->Work : 0; }
  void LimitReached() { Why = FastDecline::OutputLimit; }

 private:
  // Where a stream's reading is: each part of the document is read again
  // from its start until it is whole.
  enum class Part : unsigned char { Prolog, Element, Epilog };

  bool Prolog(Cursor& p);
  bool Element(Cursor& p, bool inContent);
  bool StartTag(Cursor& p, bool& empty);
  bool EndTag(Cursor& p, const Run& text);
  bool Epilog(Cursor p);
  bool ReadText(Cursor& p, Run& run);
  bool ReadReferenceAt(Cursor& p, Run& run);
  bool Resolve(Cursor& p, Run& run, const Reference& stands);
  bool ReadValue(Cursor& p, char16_t quote, Run& run);
  bool ApplyDeclarations(std::u16string_view element);
  bool Finish(Run& run) const;
  bool Decline(FastDecline why) {
    Why = why;
    return false;
  }
  bool DeclineName(Cursor at);
  void Bound(const Cursor& p);
  void Rehome(const char16_t* text, std::size_t length);

  CodeWriter& Writer;
  DocumentModel<OpenName> Model;  // each open element keeps its name
  FastHost* Host;  // set when the document comes a part at a time
  // What the document type declares, made only once a document has one:
  // most have none, and should not pay for its tables.
  std::optional<Declarations> Typed;
  bool Standalone = false;  // the XML declaration says standalone="yes"
  bool Declares() const { return Typed && Typed->Any(); }
  const char16_t* Start = nullptr;       // of the document, past a mark
  SmallStack<Attribute, 16> Attributes;  // of the start tag being read
  std::uint64_t AttributeHashes = 0;     // a bit for each name's hash
  std::u16string Trimmed;  // the tokenized values of the start tag, trimmed
  // Where the text run read last has units to resolve, and what they stand
  // for, so that writing it needs no second look; past MostResolves only
  // counted.
  // Left uninitialised, as SmallStack leaves its items: made only as they
  // are met, since zeroing them all cost a small document more than a tenth
  // of its conversion.
  union ResolveStorage {
    ResolveStorage() {}
    Resolved Items[MostResolves];
  } Resolves;
  std::size_t ResolveCount = 0;
  FastDecline Why = FastDecline::Fault;  // when a reader gives up

  // For a document that comes a part at a time.
  std::uint64_t Dropped = 0;  // units of the document before Start
  // Just past the last token read whole: where reading resumes when a
  // reader gives up at the end of the units held.
  const char16_t* SettledAt = nullptr;
  bool Definite = false;  // the fault was met with its token read whole
  Part Reading = Part::Prolog;
  NameHomes Homes;  // the names of open elements whose text is gone
  const RunScans& Scans = ChosenScans();  // the text's scans past a block
};

// The reason for a decline: a refusal of the subset's, else what a reader
// said where it gave up.
FastDecline FastConverter::Reason() const {
  if (Why == FastDecline::Fault && Typed) {
    switch (Typed->Refused) {
      case Declarations::Refusal::Markup:
        return FastDecline::EntityMarkup;
      case Declarations::Refusal::Recursion:
        return FastDecline::EntityRecursion;
      case Declarations::Refusal::Amplification:
        return FastDecline::Amplification;
      case Declarations::Refusal::ParameterEntity:
        return FastDecline::ParameterEntity;
      case Declarations::Refusal::None:
        break;
    }
  }
  return Why;
}

// A name that would not read: one that goes on beyond ASCII is left to the
// engine as a construct; anything else is a fault.
bool FastConverter::DeclineName(Cursor at) {
  for (; *at != 0 && !IsSpace(*at); ++at) {
    const char16_t unit = *at;
    if (unit >= 128) return Decline(FastDecline::NonAsciiName);
    if (!(unit == u':' || (Names.Of[unit] & NameClasses::Follow))) break;
  }
  return Decline(FastDecline::Fault);
}

// Defaults can make the stream outgrow the text: it is held to the
// engine's bound for the text read up to `p`, which is never above its own.
void FastConverter::Bound(const Cursor& p) {
  const std::uint64_t read = Dropped + p.Since(Start);
  if (Host)
    Host->Bound(read);
  else
    Writer.SetLimit(OutputBound(static_cast<std::size_t>(read)));
}

// Copies the names of open elements that point into `text`, which is about
// to go, and frees those of elements that have closed.
void FastConverter::Rehome(const char16_t* text, std::size_t length) {
  const std::size_t depth = Model.Depth();
  while (!Homes.Empty() &&
         (Homes.InnermostLevel() >= depth ||
          Model.KeptAt(Homes.InnermostLevel()).Start != Homes.Innermost()))
    Homes.Pop();
  const auto inText = [&](const char16_t* at) {
    return std::less_equal<>{}(text, at) && std::less<>{}(at, text + length);
  };
  // Those opened since the text was last dropped are the innermost ones.
  std::size_t level = depth;
  while (level > 0 && inText(Model.KeptAt(level - 1).Start)) --level;
  for (; level < depth; ++level) {
    OpenName& name = Model.KeptAt(level);
    name.Start = Homes.Push(level, name.Start, name.Length);
  }
}

// --- character data ----------------------------------------------------------

// Passes the units at `p`, which stand for others.
bool FastConverter::Resolve(Cursor& p, Run& run, const Reference& stands) {
  if (!run.Value) {
    if (ResolveCount < MostResolves)
      std::construct_at(Resolves.Items + ResolveCount,
                        Resolved{p.Place(), stands});
    ResolveCount += ResolveCount <= MostResolves;
  }
  if (stands.Count <= stands.Length) {
    run.Saved += stands.Length - stands.Count;
  } else {
    const std::size_t added = stands.Count - stands.Length;
    if (added > SIZE_MAX - run.Added) return Decline(FastDecline::Memory);
    run.Added += added;
  }
  run.Plain = false;
  p += stands.Length;
  return true;
}

// A reference at `p`: a character reference, a predefined entity, or one
// the internal subset declares that expands here.
bool FastConverter::ReadReferenceAt(Cursor& p, Run& run) {
  Reference reference = ReadReference(p);
  if (reference.Length == 0) {
    if (!Declares()) return false;
    Declarations& declared = *Typed;
    std::uint64_t cost = 0;
    reference = ReadAnyReference(p, declared, run.Value, &cost);
    if (reference.Length == 0 || !declared.Expand(cost, p.Place()))
      return false;
    if (reference.Skipped) Model.ChildNode();  // so no text element
    run.Entities = &declared;
  }
  return Resolve(p, run, reference);
}

// Sets the units a run stands for once it is read.
bool FastConverter::Finish(Run& run) const {
  const std::size_t kept = run.Length - run.Saved;
  if (run.Added > SIZE_MAX - kept) return false;
  run.Decoded = kept + run.Added;
  return true;
}

// Text up to the next markup, at `p`; checked as the engine checks it.
bool FastConverter::ReadText(Cursor& p, Run& run) {
  ResolveCount = 0;
  run.Start = p.Place();
  if (*p == u'<') return true;  // no text: common between tags
  // Indentation between tags, read before any vector set-up: a few spaces
  // after a line end. A CR is left to the scan, which resolves it.
  while (*p == u' ' || *p == u'\n' || *p == u'\t') ++p;
  for (;;) {
    if (*p == u'<') break;
    p = FindTextStop(p, Scans);
    char16_t unit = *p;
    if (unit == u'<') break;
    if (unit == u'&') {
      if (!ReadReferenceAt(p, run)) return false;
    } else if (unit == u']') {
      if (p[1] == u']' && p[2] == u'>') return false;
      ++p;
    } else if (unit == u'\r') {
      Resolve(p, run, {p[1] == u'\n' ? 2u : 1u, 1, {u'\n'}});  // never adds
    } else if (IsHighSurrogate(unit) && IsLowSurrogate(p[1])) {
      p += 2;
    } else {
      return false;  // the end, a control, a lone surrogate, U+FFFE/F
    }
  }
  run.Length = p.Since(run.Start);
  return Finish(run);
}

// An attribute value after its opening quote, up to the closing one.
bool FastConverter::ReadValue(Cursor& p, char16_t quote, Run& run) {
  run.Value = true;
  run.Start = p.Place();
  if (*p == quote) {  // an empty value: common enough to skip the scan
    ++p;
    return true;
  }
  for (;;) {
    p = FindValueStop(p, quote);
    char16_t unit = *p;
    if (unit == quote) break;
    if (unit == u'&') {
      if (!ReadReferenceAt(p, run)) return false;
    } else if (unit == u'\t' || unit == u'\n' || unit == u'\r') {
      // Each a space; a CR LF pair is one line end, so one space.
      Resolve(p, run, {unit == u'\r' && p[1] == u'\n' ? 2u : 1u, 1, {u' '}});
    } else if (IsHighSurrogate(unit) && IsLowSurrogate(p[1])) {
      p += 2;
    } else {
      return false;  // '<', the end, a control, a lone surrogate
    }
  }
  run.Length = p.Since(run.Start);
  ++p;
  return Finish(run);
}

// --- the converter -----------------------------------------------------------

bool FastConverter::Convert(Cursor p) {
  if (*p == u'\uFEFF') ++p;  // a byte-order mark, not content
  Start = p.Place();
  return Prolog(p) && Element(p, false) && Epilog(p);
}

FastResume::Step FastConverter::Resume(const char16_t* text,
                                       std::size_t length, std::size_t from,
                                       std::uint64_t dropped, bool last,
                                       std::size_t& settled) {
  Start = text;
  Dropped = dropped;
  if (Typed) {
    Typed->Start = text;
    Typed->Dropped = dropped;
  }
  Cursor p(text + from, text + length);
  SettledAt = p.Place();
  Definite = false;
  Why = FastDecline::Fault;
  bool read = true;
  if (Reading == Part::Prolog) {
    // Read again whole, from the document's start, until the document
    // element's start tag is reached.
    Typed.reset();
    Standalone = false;
    read = Prolog(p);
    if (read) {
      Reading = Part::Element;
      SettledAt = p.Place();
    }
  }
  if (read && Reading == Part::Element) {
    read = Element(p, !Model.Empty());
    if (read) Reading = Part::Epilog;
  }
  if (read && Reading == Part::Epilog) read = Epilog(p);
  if (read && last) return FastResume::Step::Converted;
  // A reader that gave up before the end of the text may only have met its
  // end: more text may mend it, unless the text has ended or what failed
  // was read whole.
  if (!read && (last || Definite || Reason() != FastDecline::Fault))
    return FastResume::Step::Declined;
  settled = static_cast<std::size_t>(SettledAt - text);
  Rehome(text, length);
  return FastResume::Step::More;
}

// Up to the document element's '<'.
bool FastConverter::Prolog(Cursor& p) {
  if (StartsWith(p, "<?xml") && IsSpace(p[5])) {
    p += 5;
    if (!SkipXmlDeclaration(p, Standalone)) return false;
  }
  for (;;) {
    p = SkipSpace(p);
    if (*p != u'<') return false;  // text, or no document element
    if (p[1] != u'?' && p[1] != u'!') return true;
    if (!Typed && StartsWith(p, "<!DOCTYPE")) {
      p += 9;
      Typed.emplace();
      Typed->Start = Start;
      Typed->Dropped = Dropped;
      Typed->Standalone = Standalone;
      if (!ReadDocumentType(p, *Typed)) return false;
    } else if (!SkipMisc(p)) {
      return false;
    }
  }
}

// The document element and everything in it, from its '<', or from the
// content of the innermost open element.
bool FastConverter::Element(Cursor& p, bool inContent) {
  for (;;) {
    if (!inContent) {
      bool empty;
      if (!StartTag(p, empty)) return false;
      if (empty) {
        if (Host) Host->Reserve(1);
        Model.EndElement(NoText{});
        if (Model.Empty()) return true;
      }
    }
    inContent = false;
    // The element's content, up to its end tag or a child's start tag.
    for (;;) {
      SettledAt = p.Place();
      Run text;
      if (!ReadText(p, text)) return false;
      if (p[1] == u'/') {
        if (!EndTag(p, text)) return false;
        if (Model.Empty()) return true;
        continue;
      }
      // A '<' that ends what is held may yet begin an end tag.
      if (p[1] == 0) return false;
      Model.ChildNode();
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

// From '<' to just past '>' or "/>".
bool FastConverter::StartTag(Cursor& p, bool& empty) {
  Name tag;
  if (!ReadName(++p, tag)) return DeclineName(p);
  p += tag.Length;

  Attributes.Clear();
  AttributeHashes = 0;
  for (;;) {
    const Cursor afterLast = p;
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
    Attribute& attribute = Attributes.Next();
    Name& name = attribute.Named;
    if (p.Since(afterLast) == 0) return false;
    if (!ReadName(p, name)) return DeclineName(p);
    // Names compared only when their hashes meet: most elements never do.
    const std::uint64_t hash = NameHash(name.Start, name.Length);
    if (AttributeHashes & hash)
      for (const Attribute& other : Attributes)
        if (other.Named.Length == name.Length &&
            std::char_traits<char16_t>::compare(other.Named.Start, name.Start,
                                                name.Length) == 0)
          return false;  // a duplicate attribute
    if (Attributes.Size() == MostAttributes)
      return Decline(FastDecline::ManyAttributes);
    AttributeHashes |= hash;

    p += name.Length;
    if (*p != u'=') p = SkipSpace(p);  // white space here is rare
    if (*p != u'=') return false;
    if (*++p != u'"' && *p != u'\'') p = SkipSpace(p);
    char16_t quote = *p;
    if (quote != u'"' && quote != u'\'') return false;
    if (!ReadValue(++p, quote, attribute.Value)) return false;
    Attributes.Commit();
  }
  if (Declares()) {
    Bound(p);
    if (Typed->MayApply(tag.Start, tag.Length) &&
        !ApplyDeclarations({tag.Start, tag.Length}))
      return false;
  }
  if (Host) {
    std::size_t units = RecordUnits(tag.Length);
    for (const Attribute& attribute : Attributes)
      units = SaturatedSum(
          units, SaturatedSum(RecordUnits(attribute.Named.Length),
                              RecordUnits(attribute.Value.Decoded)));
    Host->Reserve(units);
  }
  if (Model.StartElement({{tag.Start, tag.Length}, tag.Colon},
                         {tag.Start, tag.Length},
                         StartTagAttributes{Attributes}))
    return true;
  Definite = true;  // an unbound prefix
  return false;
}

// What the internal subset declares for the element type `element`: values
// of tokenized types trimmed, and the defaults of attributes not given
// appended in the order they were declared.
bool FastConverter::ApplyDeclarations(std::u16string_view element) {
  Declarations& types = *Typed;
  const Declarations::Element* declared = types.FindElement(element);
  if (!declared) return true;
  const std::size_t given = Attributes.Size();
  if (declared->TokenizedHashes & AttributeHashes) {
    // Reserved whole first, so the runs can point into it.
    std::size_t room = 0;
    for (std::size_t i = 0; i < given; ++i) room += Attributes[i].Value.Decoded;
    Trimmed.clear();
    Trimmed.reserve(room);
    for (std::size_t i = 0; i < given; ++i) {
      Attribute& attribute = Attributes[i];
      const Name& name = attribute.Named;
      if (!(declared->TokenizedHashes & NameHash(name.Start, name.Length)))
        continue;
      const Declarations::Attribute* type =
          types.FindAttribute(*declared, {name.Start, name.Length});
      if (!type || !type->Tokenized) continue;
      const std::size_t start = Trimmed.size();
      Decode(attribute.Value, [&](const char16_t* units, std::size_t count) {
        for (std::size_t k = 0; k < count; ++k)
          if (units[k] != u' ' ||
              (Trimmed.size() != start && Trimmed.back() != u' '))
            Trimmed.push_back(units[k]);
      });
      if (Trimmed.size() != start && Trimmed.back() == u' ') Trimmed.pop_back();
      const char16_t* trimmed = Trimmed.data() + start;
      const std::size_t length = Trimmed.size() - start;
      Run& value = attribute.Value;
      value = Run{};
      value.Start = trimmed;
      value.Length = value.Decoded = length;
      value.Value = true;
    }
  }
  if (!declared->AnyDefaulted) return true;
  for (std::size_t at = declared->First; at != Declarations::None;) {
    const Declarations::Attribute& attribute = types.AttributeAt(at);
    at = attribute.Next;
    if (!attribute.Defaulted) continue;
    const Name name = types.NameOf(attribute);
    bool isGiven = false;
    if (AttributeHashes & attribute.Hash)
      for (std::size_t i = 0; i < given && !isGiven; ++i)
        isGiven = Attributes[i].Named.Length == name.Length &&
                  std::char_traits<char16_t>::compare(
                      Attributes[i].Named.Start, name.Start, name.Length) == 0;
    if (isGiven) continue;
    Attribute copy;
    copy.Named = name;
    copy.Value.Start = types.View(attribute.Default).data();
    copy.Value.Length = copy.Value.Decoded = attribute.Default.Length;
    copy.Value.Value = true;
    Attributes.Push(copy);
  }
  return true;
}

// At "</" ending `text`, the element's last stretch of character data.
bool FastConverter::EndTag(Cursor& p, const Run& text) {
  const OpenName& tag = Model.InnermostTag();
  Cursor q = p + 2;
  for (std::size_t i = 0; i < tag.Length; ++i)
    if (q[i] != tag.Start[i]) return false;  // stops at the end
  q = SkipSpace(q + tag.Length);
  if (*q != u'>') return false;
  p = q + 1;
  if (Host) Host->Reserve(SaturatedSum(RecordUnits(text.Decoded), 1));
  Model.EndElement(TextRun{text, Resolves.Items, ResolveCount});
  return true;
}

// After the document element: only white space, comments and PIs.
bool FastConverter::Epilog(Cursor p) {
  for (;;) {
    SettledAt = p.Place();
    p = SkipSpace(p);
    if (*p == 0) {  // the end, or of what is held
      SettledAt = p.Place();
      return true;
    }
    if (*p != u'<' || !SkipMisc(p)) return false;
  }
}

}  // namespace

struct FastResume::Converter {
  Converter(CodeWriter& writer, FastHost& host) : Fast(writer, &host) {}
  FastConverter Fast;
};

FastResume::FastResume(CodeWriter& writer, FastHost& host)
    : Impl(std::make_unique<Converter>(writer, host)) {}

FastResume::~FastResume() = default;

FastResume::Step FastResume::Convert(const char16_t* text, std::size_t length,
                                     std::size_t from, std::uint64_t dropped,
                                     bool last, std::size_t& settled) {
  try {
    return Impl->Fast.Resume(text, length, from, dropped, last, settled);
  } catch (const OutputLimitReached&) {
    Impl->Fast.LimitReached();
    return Step::Declined;  // the engine reports
  }
}

FastDecline FastResume::Reason() const { return Impl->Fast.Reason(); }

std::string_view DeclineName(FastDecline reason) {
  switch (reason) {
    case FastDecline::None: return "converted";
    case FastDecline::Fault: return "fault";
    case FastDecline::NoText: return "no text";
    case FastDecline::NonAsciiName: return "name beyond ASCII";
    case FastDecline::ParameterEntity: return "parameter entity reference";
    case FastDecline::EntityMarkup: return "entity with markup";
    case FastDecline::EntityRecursion: return "entity recursion";
    case FastDecline::ManyAttributes: return "many attributes";
    case FastDecline::Amplification: return "entity amplification";
    case FastDecline::OutputLimit: return "output limit";
    case FastDecline::Memory: return "memory";
  }
  return "unknown";
}

FastOutcome ConvertFast(const char16_t* XmlText, CodeWriter& writer) noexcept {
  // An odd address, or no text at all, is the engine's to handle.
  if (!XmlText ||
      reinterpret_cast<std::uintptr_t>(XmlText) % alignof(char16_t) != 0)
    return {FastDecline::NoText};
  const Cursor text = Cursor::Terminated(XmlText);
  FastOutcome outcome;
  try {
    FastConverter converter(writer);
    const bool converted = converter.Convert(text);
    outcome.Reason = converted ? FastDecline::None : converter.Reason();
    outcome.DeclarationWork = converter.DeclarationWork();
  } catch (const OutputLimitReached&) {
    outcome.Reason = FastDecline::OutputLimit;  // the engine reports
  } catch (const std::bad_alloc&) {
    outcome.Reason = FastDecline::Memory;
  } catch (...) {
    outcome.Reason = FastDecline::Fault;
  }
  return outcome;
}

}  // namespace getcode
