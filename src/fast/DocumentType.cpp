/*
 * Reads a document type declaration after "<!DOCTYPE" and fills a Declarations with what its
 * internal subset declares. Element and notation declarations are only checked and passed over.
 * Attribute lists and general entity declarations are stored: each default is resolved through
 * ReadAnyReference and counted with Expand, and each entity value is kept with its references to
 * other entities still as written. Each reader returns false at a fault. Where the subset is left
 * to the engine, Refuse also records why in declared.Refused, so the caller can tell that case
 * from a fault.
 */
#include "DocumentType.h"

#include <string>

#include "Markup.h"
#include "UnitScan.h"

namespace getcode::fast {
namespace {

// Past this many groups inside groups a content model is the engine's.
constexpr int DeepestGroup = 32;

// A unit at or above 128 counts as a name unit without the table lookup, which also keeps the
// index into Names.Of below 128; so a keyword followed by any non-ASCII unit is not taken as the
// keyword.
bool IsNameUnit(char16_t unit) {
  return unit >= 128 || unit == u':' || (Names.Of[unit] & NameClasses::Follow);
}

// `word` as a whole token: what follows it cannot go on with the name.
bool Keyword(Cursor& p, const char* word) {
  if (!StartsWith(p, word)) return false;
  const Cursor end = p + std::char_traits<char>::length(word);
  // The unit after the word decides: for "IDREFS", Keyword(p, "ID") fails on 'R' and "IDREF" fails
  // on 'S', so the order of the list in ReadAttributeType does not matter.
  if (IsNameUnit(*end)) return false;
  p = end;
  return true;
}

// White space that the grammar requires here.
bool RequireSpace(Cursor& p) {
  // On false, p is left where it was.
  if (!IsSpace(*p)) return false;
  p = SkipSpace(p);
  return true;
}

bool ReadNameAt(Cursor& p, Name& name) {
  if (!ReadName(p, name)) return false;
  p += name.Length;
  return true;
}

bool SkipName(Cursor& p) {
  Name name;
  return ReadNameAt(p, name);
}

// One character of a literal at `p`, passed; false for a unit that is none
// (the terminator among them).
bool PassCharacter(Cursor& p) {
  const char16_t unit = *p;
  if (IsSurrogate(unit)) {
    // A high surrogate must be followed by a low one; a lone low surrogate fails too.
    if (!IsHighSurrogate(unit) || !IsLowSurrogate(p[1])) return false;
    p += 2;
    return true;
  }
  // (unit | 1) == 0xFFFF catches both U+FFFE and U+FFFF; the terminator, being a control, also
  // fails here, so a literal with no closing quote fails.
  if ((unit < 0x20 && !IsSpace(unit)) || (unit | 1) == 0xFFFF) return false;
  ++p;
  return true;
}

bool SkipSystemLiteral(Cursor& p) {
  const char16_t quote = *p;
  if (quote != u'"' && quote != u'\'') return false;
  ++p;
  while (*p != quote)
    if (!PassCharacter(p)) return false;
  ++p;
  return true;
}

bool IsPublicIdUnit(char16_t unit) {
  if (unit < 128 && (Names.Of[unit] & NameClasses::Follow) && unit != u'.')
    return true;  // letters, digits, '-', '_'
  // The apostrophe is allowed, so a public literal quoted with '"' may hold it; in one quoted with
  // '\'' the loop below stops at it as the closing quote.
  for (char allowed : std::string_view(" \r\n'()+,./:=?;!*#@$%"))
    if (unit == static_cast<char16_t>(allowed)) return true;
  return false;
}

bool SkipPublicLiteral(Cursor& p) {
  const char16_t quote = *p;
  if (quote != u'"' && quote != u'\'') return false;
  // A tab is not in the allowed set, so it fails here.
  for (++p; *p != quote; ++p)
    if (!IsPublicIdUnit(*p)) return false;
  ++p;
  return true;
}

// SYSTEM "s", PUBLIC "p" "s", and for a notation PUBLIC "p" alone.
bool SkipExternalId(Cursor& p, bool publicAlone) {
  if (Keyword(p, "SYSTEM")) return RequireSpace(p) && SkipSystemLiteral(p);
  if (!Keyword(p, "PUBLIC") || !RequireSpace(p) || !SkipPublicLiteral(p))
    return false;
  const Cursor after = p;
  // A system literal must follow after white space. Otherwise p goes back to just past the public
  // literal, leaving the space for the caller, and only a notation may end there.
  if (!RequireSpace(p) || (*p != u'"' && *p != u'\'')) {
    p = after;
    return publicAlone;
  }
  return SkipSystemLiteral(p);
}

// S? '>' ending a declaration.
bool EndDeclaration(Cursor& p) {
  p = SkipSpace(p);
  if (*p != u'>') return false;
  ++p;
  return true;
}

// --- <!ELEMENT> --------------------------------------------------------------

void SkipRepeat(Cursor& p) {
  if (*p == u'?' || *p == u'*' || *p == u'+') ++p;
}

// A choice or sequence after its '(' up to just past its ')' and repeat.
bool SkipGroup(Cursor& p, int depth) {
  // The first '|' or ',' sets the connector, so "(a|b,c)" fails at the ','. In "(a,(b|c)*)", the
  // inner group is its own call with its own connector.
  char16_t connector = 0;
  for (;;) {
    p = SkipSpace(p);
    if (*p == u'(') {
      // Each nested '(' goes one level deeper; at DeepestGroup a further '(' returns false instead
      // of recursing.
      if (depth == DeepestGroup || !SkipGroup(++p, depth + 1)) return false;
    } else {
      if (!SkipName(p)) return false;
      SkipRepeat(p);
    }
    p = SkipSpace(p);
    if (*p == u')') break;
    if ((*p != u'|' && *p != u',') || (connector && *p != connector))
      return false;
    connector = *p;
    ++p;
  }
  ++p;
  SkipRepeat(p);
  return true;
}

// (#PCDATA) or (#PCDATA | a | b)*, after "#PCDATA".
bool SkipMixed(Cursor& p) {
  // "(#PCDATA)" may end without '*', but "(#PCDATA|a)" needs "(#PCDATA|a)*": `names` records that
  // a name was listed.
  bool names = false;
  for (;;) {
    p = SkipSpace(p);
    if (*p == u')') break;
    if (*p != u'|') return false;
    p = SkipSpace(p + 1);
    if (!SkipName(p)) return false;
    names = true;
  }
  ++p;
  if (*p == u'*') {
    ++p;
    return true;
  }
  return !names;
}

bool SkipElementDeclaration(Cursor& p) {
  if (!RequireSpace(p) || !SkipName(p) || !RequireSpace(p)) return false;
  if (!Keyword(p, "EMPTY") && !Keyword(p, "ANY")) {
    if (*p != u'(') return false;
    p = SkipSpace(p + 1);
    if (Keyword(p, "#PCDATA")) {
      if (!SkipMixed(p)) return false;
    } else if (!SkipGroup(p, 0)) {
      return false;
    }
  }
  return EndDeclaration(p);
}

// --- references and values ---------------------------------------------------

// Keeps what the attribute value literal at `p` (its quote) stands for, as
// the engine resolves a default: references expanded, each white space
// character a space, and for a tokenized type spaces trimmed.
bool ReadDefault(Cursor& p, bool tokenized, Declarations& declared,
                 Declarations::Span& value) {
  const char16_t quote = *p;
  if (quote != u'"' && quote != u'\'') return false;
  // The value is built from the mark. `plain` marks units copied as they are, flushed at each stop
  // before whatever replaces the stopping unit.
  const std::size_t mark = declared.Mark();
  const char16_t* plain = (++p).Place();  // units still to keep as they are
  for (;;) {
    const char16_t unit = *p;
    if (unit != quote && unit != u'&' && unit != u'\r' && unit != u'\n' &&
        unit != u'\t') {
      // '<' is refused in a value. PassCharacter refuses the terminator, so an unclosed literal
      // fails.
      if (unit == u'<' || !PassCharacter(p)) return false;
      continue;
    }
    declared.Append({plain, p.Since(plain)});
    if (unit == quote) break;
    if (unit == u'&') {
      std::uint64_t cost = 0;
      const Reference reference = ReadAnyReference(p, declared, true, &cost);
      // Cost is passed to Expand with the reference's place, so the amplification guard can skip a
      // reference it has already counted. Declining there fails the default.
      if (reference.Length == 0 ||
          (cost != 0 && !declared.Expand(cost, p.Place())))
        return false;
      declared.Append({reference.Stands(), reference.Count});
      p += reference.Length;
    } else {
      declared.Append(u' ');
      // A CR LF pair gives a single space, as a lone CR, LF or tab does.
      p += unit == u'\r' && p[1] == u'\n' ? 2 : 1;
    }
    plain = p.Place();
  }
  ++p;
  if (tokenized) declared.TrimSince(mark);
  value = declared.Close(mark);
  return true;
}

// Keeps an entity's literal value at `p` (its quote): character references
// resolved, line ends made LF, references to other entities kept as written.
bool ReadEntityValue(Cursor& p, Declarations& declared,
                     Declarations::Span& text) {
  const char16_t quote = *p;
  if (quote != u'"' && quote != u'\'') return false;
  const std::size_t mark = declared.Mark();
  const char16_t* plain = (++p).Place();
  for (;;) {
    const char16_t unit = *p;
    // Only CR is normalised here; tab and LF stay as written.
    if (unit != quote && unit != u'&' && unit != u'\r') {
      if (unit == u'%')  // a parameter entity reference
        return declared.Refuse(Declarations::Refusal::ParameterEntity);
      if (!PassCharacter(p)) return false;
      continue;
    }
    declared.Append({plain, p.Since(plain)});
    if (unit == quote) break;
    if (unit == u'\r') {
      declared.Append(u'\n');
      p += p[1] == u'\n' ? 2 : 1;
      plain = p.Place();
    } else if (p[1] == u'#') {
      Reference reference = ReadReference(p);
      if (reference.Length == 0) return false;
      declared.Append({reference.Units, reference.Count});
      p += reference.Length;
      plain = p.Place();
    } else {
      Name name;
      if (!ReadName(p + 1, name) || p[1 + name.Length] != u';') return false;
      // Setting plain to the '&' makes the next flush copy "&name;" unchanged; it is expanded only
      // where the entity is used.
      plain = p.Place();  // kept as written
      p += name.Length + 2;
    }
  }
  ++p;
  text = declared.Close(mark);
  return true;
}

bool ReadEntityDeclaration(Cursor& p, Declarations& declared) {
  if (!RequireSpace(p)) return false;
  bool parameter = false;
  if (*p == u'%') {
    ++p;
    if (!RequireSpace(p)) return false;
    parameter = true;
  }
  Name name;
  if (!ReadNameAt(p, name) || !RequireSpace(p)) return false;
  Declarations::Span text;
  const bool internal = *p == u'"' || *p == u'\'';
  bool unparsed = false;
  if (internal) {
    if (!ReadEntityValue(p, declared, text)) return false;
  } else {
    if (!SkipExternalId(p, false)) return false;
    const Cursor after = p;
    // NDATA is read only for a general entity; without it p goes back so EndDeclaration can skip
    // the space itself.
    if (!parameter && RequireSpace(p) && Keyword(p, "NDATA")) {
      if (!RequireSpace(p) || !SkipName(p)) return false;
      unparsed = true;
    } else {
      p = after;
    }
    // External: never read, never expanded here.
  }
  if (!EndDeclaration(p)) return false;
  // A parameter entity is read for its syntax and dropped; a reference to one is refused where it
  // is met.
  if (!parameter)
    declared.DeclareEntity({name.Start, name.Length}, text, internal, unparsed);
  return true;
}

// --- <!ATTLIST> --------------------------------------------------------------

bool SkipNameToken(Cursor& p) {
  const Cursor start = p;
  while (*p < 128 && (*p == u':' || (Names.Of[*p] & NameClasses::Follow))) ++p;
  // Only ASCII name units are taken; a unit at or above 128 stops the token and fails it.
  return p.Since(start) != 0 && *p < 128;
}

// (a | b | c) after its '(': names, or name tokens for an enumeration.
bool SkipEnumeration(Cursor& p, bool names) {
  for (;;) {
    p = SkipSpace(p);
    if (!(names ? SkipName(p) : SkipNameToken(p))) return false;
    p = SkipSpace(p);
    if (*p == u')') break;
    if (*p != u'|') return false;
    ++p;
  }
  ++p;
  return true;
}

// An attribute type; whether it is tokenized (anything but CDATA).
bool ReadAttributeType(Cursor& p, bool& tokenized) {
  tokenized = true;
  if (Keyword(p, "CDATA")) {
    tokenized = false;
    return true;
  }
  for (const char* type :
       {"ID", "IDREF", "IDREFS", "ENTITY", "ENTITIES", "NMTOKEN", "NMTOKENS"})
    if (Keyword(p, type)) return true;
  if (Keyword(p, "NOTATION")) {
    if (!RequireSpace(p) || *p != u'(') return false;
    return SkipEnumeration(++p, true);
  }
  return *p == u'(' && SkipEnumeration(++p, false);
}

bool ReadAttributeList(Cursor& p, Declarations& declared) {
  Name element;
  if (!RequireSpace(p) || !ReadNameAt(p, element)) return false;
  // The element type is added even if the list declares no attribute.
  const std::size_t type =
      declared.ElementIndex({element.Start, element.Length});
  for (;;) {
    // Every attribute definition needs white space before it; the closing '>' does not.
    const bool spaced = IsSpace(*p);
    p = SkipSpace(p);
    if (*p == u'>') break;
    Declarations::Attribute attribute;
    Name name;
    if (!spaced || !ReadNameAt(p, name) || !RequireSpace(p) ||
        !ReadAttributeType(p, attribute.Tokenized) || !RequireSpace(p))
      return false;
    // Testing '#' first spares the keyword checks for a plain literal. #REQUIRED and #IMPLIED give
    // no default; #FIXED must be followed by white space and then the literal.
    if (*p != u'#' || !(Keyword(p, "#REQUIRED") || Keyword(p, "#IMPLIED"))) {
      if (Keyword(p, "#FIXED") && !RequireSpace(p)) return false;
      if (!ReadDefault(p, attribute.Tokenized, declared, attribute.Default))
        return false;
      attribute.Defaulted = true;
    }
    // The name is kept only after the default is closed, so the two spans do not overlap in Units.
    attribute.Name = declared.Keep({name.Start, name.Length});
    attribute.Colon = name.Colon;
    // This bit feeds the start tag's duplicate check and MayApply.
    attribute.Hash = NameHash(name.Start, name.Length);
    // A name already declared for this element type is dropped there; the first declaration stays.
    declared.DeclareAttribute(type, attribute);
  }
  ++p;
  return true;
}

bool SkipNotationDeclaration(Cursor& p) {
  return RequireSpace(p) && SkipName(p) && RequireSpace(p) &&
         SkipExternalId(p, true) && EndDeclaration(p);
}

// --- the subset --------------------------------------------------------------

// After '[': declarations, comments, PIs and white space, up to just past ']'.
bool ReadInternalSubset(Cursor& p, Declarations& declared) {
  for (;;) {
    p = SkipSpace(p);
    if (*p == u']') {
      ++p;
      // From here every entity expansion is final.
      declared.EndSubset();
      return true;
    }
    if (*p == u'%')  // a parameter entity reference among them
      return declared.Refuse(Declarations::Refusal::ParameterEntity);
    if (*p != u'<') return false;
    // "<!-" is taken as a comment and "<?" as a PI, both passed to SkipMisc.
    if (p[1] == u'?' || (p[1] == u'!' && p[2] == u'-')) {
      if (!SkipMisc(p)) return false;
      continue;
    }
    if (p[1] != u'!') return false;
    p += 2;
    bool read = Keyword(p, "ELEMENT")    ? SkipElementDeclaration(p)
                : Keyword(p, "ATTLIST")  ? ReadAttributeList(p, declared)
                : Keyword(p, "ENTITY")   ? ReadEntityDeclaration(p, declared)
                : Keyword(p, "NOTATION") ? SkipNotationDeclaration(p)
                                         : false;
    if (!read) return false;
  }
}

}  // namespace

Reference ReadAnyReference(Cursor at, Declarations& declared, bool inValue,
                           std::uint64_t* cost) {
  Reference reference = ReadReference(at);
  // A reference that read as a character or predefined one is returned. A malformed "&#" is never
  // tried as an entity name and stays Length 0.
  if (reference.Length != 0 || at[1] == u'#') return reference;
  Name name;
  // Without a name followed by ';', the Length-0 reference from ReadReference is returned.
  if (!ReadName(at + 1, name) || at[1 + name.Length] != u';') return reference;
  std::uint64_t expanded = 0;
  reference = declared.Refer({name.Start, name.Length}, inValue, expanded);
  if (cost) *cost = expanded;
  return reference;
}

bool ReadDocumentType(Cursor& p, Declarations& declared) {
  if (!RequireSpace(p) || !SkipName(p)) return false;
  const Cursor after = p;
  // An external identifier is read only after white space and an 'S' or 'P'. Otherwise p goes
  // back, so the space before '[' or '>' is skipped below.
  if (RequireSpace(p) && (*p == u'S' || *p == u'P')) {
    if (!SkipExternalId(p, false)) return false;
    // Undeclared entity references are passed over from now on, unless the document says
    // standalone="yes".
    declared.ExternalSubset = true;
  } else {
    p = after;
  }
  p = SkipSpace(p);
  if (*p == u'[') {
    if (!ReadInternalSubset(++p, declared)) return false;
  }
  return EndDeclaration(p);
}

}  // namespace getcode::fast
