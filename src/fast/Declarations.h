#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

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
// A subset declares a handful of things as a rule, so everything is kept
// flat: the units of all names, defaults and replacement texts in one
// string, the declarations in three vectors, and lists looked through from
// the start. Past a few of a kind an ordered index takes over, so that no
// choice of names makes a lookup slow.
class Declarations {
 public:
  static constexpr std::size_t None = static_cast<std::size_t>(-1);

  struct Span {
    std::size_t At = 0, Length = 0;  // in Units
  };

  // A general entity. An internal one is expanded here, once the subset is
  // read, as the engine expands it where it is referred to: in text and in
  // attribute values, references inside it followed. One whose expansion
  // meets markup, recursion or anything else not read here is the engine's.
  struct Entity {
    Span Name, Text;  // Text: the replacement text, references kept
    bool Internal = false;
    bool Unparsed = false;  // external with a notation: never referred to
    bool Open = false;      // being expanded: a reference to it now recurses
    bool InText = false, InValue = false;  // whether Content, Value are set
    Span Content, Value;     // the expansions in text and in attribute values
    std::uint64_t Cost = 0;  // units the engine reads to expand it once
  };

  struct Attribute {
    Span Name;
    std::size_t Colon = NoColon;
    std::uint64_t Hash = 0;   // NameHash
    bool Tokenized = false;   // a type other than CDATA: values are trimmed
    bool Defaulted = false;   // a default or #FIXED value, copied when absent
    Span Default;             // as the element gets it: resolved and trimmed
    std::size_t Next = None;  // of the same element type, declared later
  };

  // An element type's attributes, the first declaration of each name only,
  // in the order they were declared.
  struct Element {
    Span Name;
    std::size_t First = None, Last = None, Count = 0;
    std::uint64_t TokenizedHashes = 0;  // the bits of tokenized names
    bool AnyDefaulted = false;
  };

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
  Name NameOf(const Attribute& attribute) const {
    return {Units.begin() + attribute.Name.At, attribute.Name.Length,
            attribute.Colon};
  }

  const Entity* FindEntity(std::u16string_view name) const;
  // Whether start tags of the type `name` may need FindElement: false for
  // most, whose type declares no default and no tokenized attribute.
  bool MayApply(const char16_t* name, std::size_t length) const {
    return (ElementHashes & NameHash(name, length)) != 0;
  }
  // The element type `name`, when its declarations change its start tags.
  const Element* FindElement(std::u16string_view name) const;
  // The declaration of attribute `name` for `element`, or null.
  const Attribute* FindAttribute(const Element& element,
                                 std::u16string_view name) const;
  const Attribute& AttributeAt(std::size_t index) const {
    return Attributes[index];
  }

  // Keeps `text`, which must not be in Units itself.
  Span Keep(std::u16string_view text);
  // Building a kept text piece by piece: from Mark() on, Append what it
  // holds, then take Since(mark).
  std::size_t Mark() const { return Units.Size(); }
  void Append(std::u16string_view text) {
    Units.Append(text.data(), text.size());
  }
  void Append(char16_t unit) { Units.Push(unit); }
  // Trims the spaces of a tokenized value from `mark` on: none at either
  // end, and one where there were several.
  void TrimSince(std::size_t mark);
  Span Since(std::size_t mark) const { return {mark, Units.Size() - mark}; }

  // The first declaration of an entity counts; a later one is read and
  // dropped. The five predefined ones are never redeclared. An external
  // one has no text.
  void DeclareEntity(std::u16string_view name, Span text, bool internal,
                     bool unparsed);
  // Appends the expansion of the entity `name` in an attribute value, by
  // the entities declared so far, adding to `cost` the units the engine
  // reads for it. False where the engine would refuse it or not expand it.
  bool AppendValueExpansion(std::u16string_view name, std::uint64_t& cost);
  // Once the subset is read: every internal entity's expansions.
  void ExpandEntities();
  // The element type `name`, added when new.
  std::size_t ElementIndex(std::u16string_view name);
  // Keeps `attribute` for the element type at `element`, unless its name
  // was declared for it before.
  void DeclareAttribute(std::size_t element, const Attribute& attribute);

  // Counts `units` of replacement text expanded at `at`. False once the
  // expansions could meet the engine's guard against entity amplification,
  // which then gives its own report. The guard wakes at 8 MiB read in all
  // (4 M units) and then allows 100 times what the document itself has
  // given so far; declining from 3.5 M units, and at half that factor,
  // leaves room for what the engine counts that is not counted here.
  bool Expand(std::uint64_t units, const char16_t* at) {
    Expanded += units;
    const auto before = static_cast<std::uint64_t>(at - Start);
    return Expanded + before < 3584 * 1024 || Expanded <= 50 * before;
  }

  const char16_t* Start = nullptr;  // of the document, after a byte-order mark

 private:
  using Index = std::map<std::u16string, std::size_t, std::less<>>;

  template <class Items>
  std::size_t Find(const Items& items, const Index& index,
                   std::u16string_view name) const;
  std::u16string AttributeKey(std::size_t element,
                              std::u16string_view name) const;
  bool AppendExpansion(std::size_t entity, bool inValue, int depth,
                       std::uint64_t& cost);
  bool AppendExpandedText(Span text, bool inValue, int depth,
                          std::uint64_t& cost);

  // Inside the converter until a subset outgrows them.
  SmallStack<char16_t, 256> Units;
  SmallStack<Entity, 8> Entities;
  SmallStack<Element, 8> Elements;
  SmallStack<Attribute, 16> Attributes;
  Index EntityIndex, ElementIndexes, AttributeIndex;  // once there are many
  // Consecutive start tags are mostly of a few types: the last one found.
  mutable std::size_t LastElement = None;
  // The bits of the names of the element types with a default or a
  // tokenized attribute: most start tags are of other types, and this tells
  // them at once.
  std::uint64_t ElementHashes = 0;
  std::uint64_t Expanded = 0;  // units of replacement text, so far
};

}  // namespace getcode::fast
