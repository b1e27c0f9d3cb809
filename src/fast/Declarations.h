#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "NameTable.h"
#include "Syntax.h"
#include "model/SmallStack.h"

namespace getcode::fast {

// The bit of a name in a start tag's duplicate check.
inline std::uint64_t NameHash(const char16_t* name, std::size_t length) {
  return std::uint64_t{1} << ((length * 7 + name[0] * 5 + name[length / 2] * 3 +
                               name[length - 1]) &
                              63);
}

// What a document's internal subset declares that changes its records: the
// general entities, and the attributes declared for each element type.
//
// The units of all names, defaults and replacement texts are kept in one
// string, each followed by a U+0000 that ends its cursor; the declarations
// in three vectors, found through keyed hash tables. An entity is expanded
// where it is first referred to, once for text and once for values, and
// the expansion kept for every later reference, inside others too.
class Declarations {
 public:
  static constexpr std::size_t None = NameTable::None;

  // Provided, so that making one (optional::emplace) does not zero its
  // kilobytes of inline storage before the members' own initialisers run.
  Declarations() {}

  struct Span {
    std::size_t At = 0, Length = 0;  // in Units
  };

  // An expansion, made on first use. Its units are kept apart from Units,
  // where no later expansion moves them, and end with a U+0000 too.
  struct Expansion {
    enum State : unsigned char { NotMade, Made, Refused };
    State Is = NotMade;
    const char16_t* Units = nullptr;
    std::size_t Length = 0;
    std::uint64_t Cost = 0;  // units the engine reads to expand it once
  };

  // A general entity. An internal one expands as the engine expands it where
  // it is referred to: references inside it followed. One whose expansion
  // meets markup, recursion or anything else not read here is the engine's.
  struct Entity {
    Span Name, Text;  // Text: the replacement text, references kept
    bool Internal = false;
    bool Unparsed = false;  // external with a notation: never referred to
    bool Open = false;      // being expanded: a reference to it now recurses
    Expansion In[2];        // in text, in attribute values
  };

  struct Attribute {
    Span Name;
    std::size_t Colon = NoColon;
    std::size_t Element = None;  // the element type it is declared for
    std::uint64_t Hash = 0;      // NameHash
    bool Tokenized = false;      // a type other than CDATA: values are trimmed
    bool Defaulted = false;  // a default or #FIXED value, copied when absent
    Span Default;            // as the element gets it: resolved and trimmed
    std::size_t Next = None;  // of the same element type, declared later
  };

  // An element type's attributes, the first declaration of each name only,
  // in the order they were declared.
  struct Element {
    Span Name;
    std::size_t First = None, Last = None;
    std::uint64_t TokenizedHashes = 0;  // the bits of tokenized names
    bool AnyDefaulted = false;
  };

  // Why a declaration or a reference was refused, where that is not a fault
  // of the document but something left to the engine.
  enum class Refusal : unsigned char {
    None,
    Markup,         // markup or an unexpanded reference in replacement text
    Recursion,      // an entity that refers to itself, or too deep a chain
    Amplification,  // expansions near the engine's guard, or too much kept
    ParameterEntity,  // a reference to one, which this reader never expands
  };
  Refusal Refused = Refusal::None;
  bool Refuse(Refusal why) {
    Refused = why;
    return false;
  }

  // Whether the document has anything that changes how its elements read.
  bool Any() const {
    return !Entities.Empty() || !Elements.Empty() || SkipsUndeclared();
  }

  // Whether the engine passes over a reference to an entity nothing here
  // declares: the external subset, never read, might declare it, unless the
  // document says it stands alone. In text it stays a child node of its
  // own; in an attribute value it stands for nothing.
  bool SkipsUndeclared() const { return ExternalSubset && !Standalone; }
  bool ExternalSubset = false;  // the document type names one
  bool Standalone = false;      // the XML declaration says standalone="yes"

  std::u16string_view View(Span span) const {
    return {Units.begin() + span.At, span.Length};
  }
  Cursor Read(Span span) const {
    return {Units.begin() + span.At, Units.begin() + span.At + span.Length};
  }
  Name NameOf(const Attribute& attribute) const {
    return {Units.begin() + attribute.Name.At, attribute.Name.Length,
            attribute.Colon};
  }

  // What a reference to the entity `name` stands for, in text or in a value:
  // its expansion, made now if this is its first use, or a reference that
  // the engine passes over. Length 0 when refused; otherwise the caller
  // sets Length. `cost` receives the units the engine reads to expand it.
  Reference Refer(std::u16string_view name, bool inValue, std::uint64_t& cost);

  // Whether start tags of the type `name` may need FindElement: false for
  // most, whose type declares no default and no tokenized attribute.
  bool MayApply(const char16_t* name, std::size_t length) const {
    return (ElementHashes & NameHash(name, length)) != 0;
  }
  // The element type `name`, when its declarations change its start tags.
  const Element* FindElement(std::u16string_view name);
  // The declaration of attribute `name` for `element`, or null.
  const Attribute* FindAttribute(const Element& element,
                                 std::u16string_view name);
  const Attribute& AttributeAt(std::size_t index) const {
    return Attributes[index];
  }

  // Keeps `text`, which must not be in Units itself.
  Span Keep(std::u16string_view text);
  // Building a kept text piece by piece: from Mark() on, Append what it
  // holds, then Close(mark), which ends it.
  std::size_t Mark() const { return Units.Size(); }
  void Append(std::u16string_view text) {
    Units.Append(text.data(), text.size());
  }
  void Append(char16_t unit) { Units.Push(unit); }
  // Trims the spaces of a tokenized value from `mark` on: none at either
  // end, and one where there were several.
  void TrimSince(std::size_t mark);
  Span Close(std::size_t mark) {
    const Span span{mark, Units.Size() - mark};
    Units.Push(0);
    return span;
  }

  // Once the subset is read no entity is declared any more: every
  // expansion from then on is final.
  void EndSubset() { SubsetRead = true; }

  // The first declaration of an entity counts; a later one is read and
  // dropped. The five predefined ones are never redeclared. An external
  // one has no text.
  void DeclareEntity(std::u16string_view name, Span text, bool internal,
                     bool unparsed);
  // The element type `name`, added when new.
  std::size_t ElementIndex(std::u16string_view name);
  // Keeps `attribute` for the element type at `element`, unless its name
  // was declared for it before.
  void DeclareAttribute(std::size_t element, Attribute attribute);

  // Counts `units` of replacement text expanded at `at`. False once the
  // expansions could meet the engine's guard against entity amplification,
  // which then gives its own report. The guard wakes at 8 MiB read in all
  // (4 M units) and then allows 100 times what the document itself has
  // given so far; declining from 3.5 M units, and at half that factor,
  // leaves room for what the engine counts that is not counted here.
  // A reference read again, as a stream reads a text again from where it
  // settled, is not counted twice.
  bool Expand(std::uint64_t units, const char16_t* at);

  // The text held, and the units of the document before it: all of it
  // (after a byte-order mark), or the rest of a stream.
  const char16_t* Start = nullptr;
  std::uint64_t Dropped = 0;

  // Units hashed, compared, expanded and copied for the tables and the
  // expansions: what the subset costs beyond reading the document once.
  std::uint64_t Work = 0;

 private:
  std::uint64_t Hash(std::u16string_view name) {
    Work += name.size();
    return KeyedHash(name, Key);
  }
  std::size_t FindEntity(std::u16string_view name, std::uint64_t hash);
  std::size_t FindAttribute(std::size_t element, std::u16string_view name,
                            std::uint64_t hash);
  const Expansion* Expanded(std::size_t entity, bool inValue, int depth,
                           bool& passedOver);
  bool AppendExpandedText(Span text, bool inValue, int depth,
                          std::uint64_t& cost, bool& passedOver);

  // Inside the converter until a subset outgrows them.
  SmallStack<char16_t, 256> Units;
  SmallStack<Entity, 8> Entities;
  SmallStack<Element, 8> Elements;
  SmallStack<Attribute, 16> Attributes;
  NameTable EntityTable, ElementTable, AttributeTable;
  const std::uint64_t Key = HashKey();
  // Consecutive start tags are mostly of a few types: the last one found.
  std::size_t LastElement = None;
  // The bits of the names of the element types with a default or a
  // tokenized attribute: most start tags are of other types, and this tells
  // them at once.
  std::uint64_t ElementHashes = 0;
  std::uint64_t ExpandedUnits = 0;  // of replacement text, so far
  std::uint64_t CountedTo = 0;      // units of the document whose are counted
  bool SubsetRead = false;
  // The last expansion made for one use only, not kept for others.
  Expansion Provisional;
  // Where expansions are made, nested ones inside the one that needs them,
  // and the kept ones, each in a block of its own that never moves.
  std::u16string Building;
  std::vector<std::unique_ptr<char16_t[]>> Kept;
  std::size_t KeptUnits = 0;
};

}  // namespace getcode::fast
