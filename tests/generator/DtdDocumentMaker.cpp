/*
 * Builds random UTF-16 XML documents that carry a document type declaration, drawing each piece
 * from the fixed tables below through SeededRandom. A Draft appends pieces to Text in document
 * order: optional byte order mark and XML declaration, misc items, the DOCTYPE with its internal
 * subset, misc items, the root element, misc items. Declared and Internal record general entity
 * names as the subset is written, so that references in later values and in content mostly name an
 * internal entity declared before them. Fault() swaps an ordinary piece for one from a fault table
 * about one time in fifty.
 */
#include "DtdDocumentMaker.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <vector>

namespace getcode::test {
namespace {

using View = std::u16string_view;

// Few names, so that declarations repeat (the first one counts) and
// references meet entities declared before, after, or never.
constexpr View EntityNames[] = {u"e0", u"e1", u"e2", u"ab", u"a", u"b", u"lt"};
// A parameter entity reference drawn in Declaration may come before, after, or without a
// declaration of the same name.
constexpr View ParameterNames[] = {u"pe", u"q"};
constexpr View NotationNames[] = {u"n1", u"n2"};
// "p:c" relies on the prefix p, which the root binds only some of the time.
constexpr View ElementNames[] = {u"r", u"a", u"b", u"p:c", u"e"};
constexpr View AttributeNames[] = {
    u"x",  u"y",   u"id",        u"ref",     u"tok",   u"nt",
    u"en", u"p:z", u"xml:space", u"xmlns:p", u"xmlns", u"xml:lang"};

// Lone "\r" and "\r\n" sit beside plain spaces, so line ends of every form appear wherever white
// space goes.
constexpr View Spaces[] = {u" ", u"  ", u"\t", u"\n", u"\r\n", u"\r", u" \n\t"};

// The NOTATION types name n1 and n2, the names NotationDeclaration declares, and the enumerations
// vary the spaces inside their parentheses.
constexpr View AttributeTypes[] = {u"CDATA",
                                   u"ID",
                                   u"IDREF",
                                   u"IDREFS",
                                   u"ENTITY",
                                   u"ENTITIES",
                                   u"NMTOKEN",
                                   u"NMTOKENS",
                                   u"NOTATION (n1|n2)",
                                   u"NOTATION\t( n2 )",
                                   u"(a|b|tok)",
                                   u"( v |6| x-y )",
                                   u"(default|preserve)"};

constexpr View ContentModels[] = {u"EMPTY",
                                  u"ANY",
                                  u"(#PCDATA)",
                                  u"(#PCDATA|a|b)*",
                                  u"( #PCDATA | p:c )*",
                                  u"(a,b?)",
                                  u"(a|(b,e)*)+",
                                  u"(r)"};

// Shared by the DOCTYPE, by general entities and by parameter entities, with both quote forms and
// a tab and a newline as separators.
constexpr View ExternalIds[] = {u"SYSTEM \"x.dtd\"", u"SYSTEM 's.ent'",
                                u"PUBLIC \"-//G//DTD x//EN\" \"x.dtd\"",
                                u"PUBLIC\t'-//G//P'\n'p.ent'"};
// Only a notation may give a PUBLIC identifier with no system literal, as the second entry does.
constexpr View NotationIds[] = {u"SYSTEM \"n.sys\"", u"PUBLIC \"-//G//N\"",
                                u"PUBLIC '-//G//N' 'n.sys'"};

// Pieces of an entity's literal value. "&#38;" stands for an '&', so
// "&#38;#x" leaves a reference to be read again where the entity is used:
// finished by the pieces after it, or not.
constexpr View EntityValuePieces[] = {
    u"v",           u"text",       u" ",
    u"\t",          u"\n",         u"\r",
    u"\r\n",        u"6",          u"6;",
    u"x",           u";",          u"#",
    u"&#60;",       u"&#x3C;",     u"&#38;",
    u"&#38;#60;",   u"&#38;#x3C;", u"&#38;#x",
    u"&#38;#",      u"&#38;#x6",   u"&#38;amp;",
    u"&amp;",       u"&lt;",       u"&gt;",
    u"&quot;",      u"&apos;",     u"&#13;",
    u"&#10;",       u"&#9;",       u"&#32;",
    u"&#x1F600;",   u"&#128512;",  u"\xD83D\xDE00",
    u"\u00E9",      u"]]>",        u">",
    u"&#x20;&#x20;"};
// A quote here ends the literal early only when it matches the quote the value opened with.
constexpr View EntityValueFaults[] = {
    u"<b/>",   u"<b>",  u"%pe;",     u"%",        u"&",  u"\xD800",
    u"\xDC00", u"&#0;", u"&#xD800;", u"&#38;#0;", u"\"", u"'"};

// "n1" and "tok" fit the NOTATION and enumerated types that an ATTLIST may give the same
// attribute.
constexpr View AttributeValuePieces[] = {
    u"v",     u"tok",    u"a b",       u" ",         u"  ",           u"\t",
    u"\n",    u"\r",     u"\r\n",      u"&#9;",      u"&#10;",        u"&#13;",
    u"&#32;", u"&#x20;", u"&#38;#60;", u"&#38;#x",   u"&amp;",        u"&lt;",
    u"&gt;",  u"&quot;", u"&apos;",    u"&#x1F600;", u"\xD83D\xDE00", u"\u00E9",
    u">",     u"6;",     u"n1"};
constexpr View AttributeValueFaults[] = {
    u"<", u"&", u"&#0;", u"\xD800", u"\xDC00", u"\"", u"'", u"&#xFFFE;"};

constexpr View TextPieces[] = {u"t",
                               u"text",
                               u" ",
                               u"\t",
                               u"\n",
                               u"\r",
                               u"\r\n",
                               u"&#60;",
                               u"&#x3C;",
                               u"&amp;",
                               u"&lt;",
                               u"&gt;",
                               u"&quot;",
                               u"&apos;",
                               u"&#38;#60;",
                               u"&#x1F600;",
                               u"\xD83D\xDE00",
                               u"\u00E9",
                               u"6;",
                               u"]]",
                               u"<!--c-->",
                               u"<?pi d?>",
                               u"<![CDATA[<&]]>",
                               u"&#13;",
                               u"  \r\n  "};
// Besides "]]>" and bare '&' or '<', these put lone surrogates, a reference to U+0000, an
// unfinished reference and the noncharacter U+FFFF into content.
constexpr View TextFaults[] = {u"]]>",    u"&",    u"<",   u"\xD800",
                               u"\xDC00", u"&#0;", u"&#x", u"\xFFFF"};

// One document, written as it is drawn.
class Draft {
 public:
  // Holds the maker's SeededRandom by reference, so the Draft must not outlive its maker.
  explicit Draft(SeededRandom& random) : Random(random) {}

  // Text is moved out at the end, so each Draft makes one document.
  std::u16string Make() {
    if (Random.Percent(3)) Put(u"\xFEFF");
    if (Random.Percent(60)) XmlDeclaration();
    Misc();
    // The DOCTYPE names the same root the element uses, so the two always agree.
    const View root =
        Random.Percent(90) ? View(u"r") : Random.Pick(ElementNames);
    DocumentType(root);
    Misc();
    Element(root, 0);
    Misc();
    return std::move(Text);
  }

 private:
  void Put(View units) { Text += units; }
  void Space() { Put(Random.Pick(Spaces)); }
  void MaybeSpace() {
    if (Random.Percent(40)) Space();
  }
  // Seventy percent double quotes, else single.
  char16_t Quote() { return Random.Percent(70) ? u'"' : u'\''; }

  // A fault on purpose, for about one piece in fifty.
  bool Fault() { return Random.Percent(2); }

  void XmlDeclaration() {
    Put(u"<?xml version=\"1.0\"");
    if (Random.Percent(30)) Put(u" encoding='UTF-16'");
    if (Random.Percent(40))
      Put(Random.Percent(50) ? u" standalone=\"yes\"" : u" standalone='no'");
    MaybeSpace();
    Put(u"?>");
  }

  // Random.Below(3) items, each a space, a comment or a processing instruction.
  void Misc() {
    for (std::size_t n = Random.Below(3); n > 0; --n) {
      switch (Random.Below(3)) {
        case 0:
          Space();
          break;
        case 1:
          Put(u"<!-- c -->");
          break;
        default:
          Put(u"<?pi x?>");
      }
    }
  }

  void DocumentType(View root) {
    Put(u"<!DOCTYPE");
    Space();
    Put(root);
    if (Random.Percent(35)) {
      Space();
      Put(Random.Pick(ExternalIds));
    }
    MaybeSpace();
    // One document in ten has no internal subset; then Internal stays empty and Refer seldom draws
    // references.
    if (Random.Percent(90)) {
      Put(u"[");
      // The ladder comes first in the subset, so its names head Internal and any later value may
      // use them.
      if (Random.Percent(3)) Ladder();
      for (std::size_t n = 1 + Random.Below(10); n > 0; --n) Declaration();
      Put(u"]");
      MaybeSpace();
    }
    Put(u">");
  }

  void Declaration() {
    MaybeSpace();
    // From the thresholds: 30 percent general entity, 28 ATTLIST, 8 ELEMENT, 6 NOTATION, 8
    // parameter entity, 4 parameter entity reference, 6 comment, 5 processing instruction, 5
    // space.
    const std::size_t kind = Random.Below(100);
    if (kind < 30) return EntityDeclaration();
    if (kind < 58) return AttributeList();
    if (kind < 66) return ElementDeclaration();
    if (kind < 72) return NotationDeclaration();
    if (kind < 80) return ParameterEntityDeclaration();
    if (kind < 84) {
      Put(u"%");
      Put(Random.Pick(ParameterNames));
      Put(u";");
      return;
    }
    // Put returns void, so its result can be returned from this void method.
    if (kind < 90) return Put(Random.Percent(50) ? u"<!-- d -->" : u"<!---->");
    if (kind < 95) return Put(u"<?pi in subset?>");
    Space();
  }

  void EntityDeclaration() {
    const View name = Random.Pick(EntityNames);
    Put(u"<!ENTITY");
    Space();
    Put(name);
    Space();
    // Below 72 gives an internal entity, 72 to 87 an external parsed one, 88 and up an unparsed
    // one with NDATA.
    const std::size_t kind = Random.Below(100);
    if (kind < 72) {
      EntityValue();
    } else {
      Put(Random.Pick(ExternalIds));
      if (kind >= 88) {
        Space();
        Put(u"NDATA");
        Space();
        Put(Random.Pick(NotationNames));
      }
    }
    MaybeSpace();
    Put(u">");
    // The first declaration counts.
    if (std::find(Declared.begin(), Declared.end(), name) != Declared.end())
      return;
    Declared.push_back(name);
    // A name first declared as external never joins Internal, even if redeclared later with a
    // literal value.
    if (kind < 72) Internal.push_back(name);
  }

  // Entities each referring to the one before a few times: the engine
  // expands them only where they are used.
  void Ladder() {
    constexpr View Rungs[] = {u"l0", u"l1", u"l2", u"l3", u"l4", u"l5"};
    // If Below(n) draws below n, fanOut runs from 2 to 5 and top from 1 to 5; fanOut 5 with top 5
    // makes l5 expand to 5^5 = 3125 copies of "xx", 6250 units.
    const std::size_t fanOut = 2 + Random.Below(4);
    const std::size_t top = 1 + Random.Below(std::size(Rungs) - 1);
    Put(u"<!ENTITY l0 \"xx\">");
    Internal.push_back(Rungs[0]);
    for (std::size_t rung = 1; rung <= top; ++rung) {
      Put(u"<!ENTITY ");
      Put(Rungs[rung]);
      Put(u" \"");
      for (std::size_t n = 0; n < fanOut; ++n) Reference(Rungs[rung - 1]);
      Put(u"\">");
      Internal.push_back(Rungs[rung]);
    }
  }

  // Parameter entities go into neither Declared nor Internal, so general references never pick
  // their names.
  void ParameterEntityDeclaration() {
    Put(u"<!ENTITY");
    Space();
    Put(u"%");
    Space();
    Put(Random.Pick(ParameterNames));
    Space();
    if (Random.Percent(60)) {
      EntityValue();
    } else {
      Put(Random.Pick(ExternalIds));
    }
    MaybeSpace();
    Put(u">");
  }

  // An entity's literal value. Its references are mostly to an entity
  // declared before, else to any name: declared later, never, or itself; at
  // most two a value, so that nesting stays small.
  void EntityValue() {
    const char16_t quote = Quote();
    Put({&quote, 1});
    int references = 0;
    // Up to five pieces, of which at most two are references.
    for (std::size_t n = Random.Below(6); n > 0; --n) {
      if (references < 2 && Refer(12)) {
        ++references;
        Reference(ReferenceName());
      } else {
        Put(Fault() ? Random.Pick(EntityValueFaults)
                    : Random.Pick(EntityValuePieces));
      }
    }
    Put({&quote, 1});
  }

  void Reference(View name) {
    Put(u"&");
    Put(name);
    Put(u";");
  }

  // Mostly an entity declared as internal, which a value may use.
  View ReferenceName() {
    // Eighty percent of the time the name comes uniformly from Internal, else from any entity
    // name.
    if (!Internal.empty() && Random.Percent(80))
      return Internal[Random.Below(Internal.size())];
    return Random.Pick(EntityNames);
  }

  // Whether to refer to an entity here: seldom where none is declared yet.
  bool Refer(unsigned percent) {
    // With Internal empty the chance shrinks by a factor of 15 percent, e.g. Refer(12) gives 12 ×
    // 0.15 = 1.8 percent.
    return Random.Percent(percent) && (!Internal.empty() || Random.Percent(15));
  }

  void AttributeList() {
    Put(u"<!ATTLIST");
    Space();
    Put(Random.Pick(ElementNames));
    for (std::size_t n = Random.Below(4); n > 0; --n) {
      const View name = Random.Pick(AttributeNames);
      Space();
      Put(name);
      Space();
      // xml:space gets its enumeration 70 percent of the time, on top of the chance that
      // AttributeTypes draws it.
      const bool space = name == u"xml:space" && Random.Percent(70);
      Put(space ? u"(default|preserve)" : Random.Pick(AttributeTypes));
      Space();
      DefaultValue(name);
    }
    MaybeSpace();
    Put(u">");
  }

  void DefaultValue(View name) {
    // Cases 2 to 4 all end in a value, so three draws in five give a default value, one of those
    // three with #FIXED.
    switch (Random.Below(5)) {
      case 0:
        return Put(u"#REQUIRED");
      case 1:
        return Put(u"#IMPLIED");
      case 2:
        Put(u"#FIXED");
        Space();
        break;
      default:
        break;
    }
    AttributeValue(name, true);
  }

  // A default may be long: past what the subset keeps inside the converter.
  void AttributeValue(View name, bool isDefault) {
    const char16_t quote = Quote();
    Put({&quote, 1});
    // starts_with matches both "xmlns" and "xmlns:p", giving "urn:d" to the default namespace and
    // "urn:p" to the prefix.
    if (name.starts_with(u"xmlns") && Random.Percent(85)) {
      Put(name == u"xmlns" ? u"urn:d" : u"urn:p");
    } else if (name == u"xml:space" && Random.Percent(70)) {
      Put(Random.Percent(50) ? u"preserve" : u"default");
    } else {
      // Only defaults get the long run, appended as plain 'x' units before the ordinary pieces.
      if (isDefault && Random.Percent(6)) Text.append(LongRun(), u'x');
      for (std::size_t n = Random.Below(5); n > 0; --n) {
        if (Refer(10)) {
          Reference(ReferenceName());
        } else {
          Put(Fault() ? Random.Pick(AttributeValueFaults)
                      : Random.Pick(AttributeValuePieces));
        }
      }
    }
    Put({&quote, 1});
  }

  // Half of them near 256 or 512 units, where what the subset stores is
  // moved to a larger block: a read past the last stored text meets the
  // block's end.
  std::size_t LongRun() {
    if (Random.Percent(50)) return 1 + Random.Below(600);
    // If Below(24) draws 0 to 23, the lengths are 236 to 259 or 492 to 515, either side of 256 and
    // 512.
    return (Random.Percent(50) ? 236 : 492) + Random.Below(24);
  }

  void ElementDeclaration() {
    Put(u"<!ELEMENT");
    Space();
    Put(Random.Pick(ElementNames));
    Space();
    Put(Random.Pick(ContentModels));
    MaybeSpace();
    Put(u">");
  }

  void NotationDeclaration() {
    Put(u"<!NOTATION");
    Space();
    Put(Random.Pick(NotationNames));
    Space();
    Put(Random.Pick(NotationIds));
    MaybeSpace();
    Put(u">");
  }

  void Element(View name, int depth) {
    Put(u"<");
    Put(name);
    std::vector<View> given;
    // Recording xmlns:p in given makes a later draw of it a repeat.
    if (depth == 0 && Random.Percent(60)) {
      Put(u" xmlns:p=\"urn:p\"");
      given.push_back(u"xmlns:p");
    }
    for (std::size_t n = Random.Below(4); n > 0; --n) {
      const View attribute = Random.Pick(AttributeNames);
      const bool repeated =
          std::find(given.begin(), given.end(), attribute) != given.end();
      // A repeat is written only when Fault() holds, giving a duplicate attribute.
      if (repeated && !Fault()) continue;
      given.push_back(attribute);
      Space();
      Put(attribute);
      MaybeSpace();
      Put(u"=");
      MaybeSpace();
      AttributeValue(attribute, false);
    }
    MaybeSpace();
    // A quarter of elements are empty-element tags with no content and no end tag.
    if (Random.Percent(25)) return Put(u"/>");
    Put(u">");
    for (std::size_t n = Random.Below(7); n > 0; --n) {
      const std::size_t kind = Random.Below(100);
      // At depth 3 a draw below 20 falls to the reference branch, so nesting stops at four levels.
      if (kind < 20 && depth < 3) {
        Element(Random.Pick(ElementNames), depth + 1);
      } else if (kind < 40 && Refer(100)) {
        // In text an external entity is passed over, an unparsed one is a
        // fault.
        Reference(Random.Percent(90) ? ReferenceName()
                                     : Random.Pick(EntityNames));
      } else {
        Put(Fault() ? Random.Pick(TextFaults) : Random.Pick(TextPieces));
      }
    }
    Put(u"</");
    Put(name);
    MaybeSpace();
    Put(u">");
  }

  SeededRandom& Random;
  std::u16string Text;
  // General entities declared, and those first declared as internal.
  std::vector<View> Declared, Internal;
};

}  // namespace

// Each call makes a fresh Draft on the maker's one SeededRandom, so successive documents differ
// while a seed repeats the whole sequence.
std::u16string DtdDocumentMaker::Make() { return Draft(Random).Make(); }

}  // namespace getcode::test
