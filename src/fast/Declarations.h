#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "Syntax.h"

namespace getcode::fast {

// What a document's internal subset declares that changes its records: the
// general entities, and the attributes declared for each element type. The
// tables are ordered, not hashed, so that no choice of names slows them.
// Names point into the tables' own strings, which never move once stored.

// A general entity. Only an internal one whose replacement text is plain
// characters is expanded here; a reference to any other is the engine's.
struct Entity {
  std::u16string Text;  // the replacement text
  bool Expandable = false;
};

struct DeclaredAttribute {
  std::u16string Units;  // the name as written
  std::size_t Colon = NoColon;
  std::uint64_t Hash = 0;  // one bit, as the start tag's duplicate check draws
  bool Tokenized = false;  // a type other than CDATA: its values are trimmed
  bool Defaulted = false;  // a default or #FIXED value, copied when absent
  std::u16string Default;  // as the element gets it: resolved and trimmed

  Name AsName() const { return {Units.data(), Units.size(), Colon}; }
};

// The attributes declared for one element type, the first declaration of
// each name only, in the order they were declared.
// A deque, so that a stored attribute never moves.
struct ElementAttributes {
  std::deque<DeclaredAttribute> Declared;
  std::map<std::u16string_view, const DeclaredAttribute*, std::less<>> ByName;
  bool AnyTokenized = false;
  bool AnyDefaulted = false;

  // The declaration of `name`, or null.
  const DeclaredAttribute* Find(std::u16string_view name) const;
  // Keeps `attribute` unless its name was declared before.
  void Declare(DeclaredAttribute attribute);
};

// The bit of a name in a start tag's duplicate check.
inline std::uint64_t NameHash(const char16_t* name, std::size_t length) {
  return std::uint64_t{1} << ((length * 7 + name[0] * 5 + name[length / 2] * 3 +
                               name[length - 1]) &
                              63);
}

class Declarations {
 public:
  // Whether the document has anything that changes how its elements read.
  bool Any() const { return !Entities.empty() || !Elements.empty(); }

  const Entity* FindEntity(std::u16string_view name) const;
  // The attributes declared for the element type `name`, or null.
  const ElementAttributes* FindElement(std::u16string_view name) const;

  // The first declaration of an entity counts; a later one is read and
  // dropped. The five predefined ones are never redeclared.
  void DeclareEntity(std::u16string_view name, Entity entity);
  ElementAttributes& ElementNamed(std::u16string_view name);

  // Counts `units` of replacement text expanded at `at`. False once the
  // expansions come near the engine's guard against entity amplification,
  // which then gives its own report: past 2 M units, a tenth of the factor
  // it allows over what precedes them.
  bool Expand(std::size_t units, const char16_t* at) {
    Expanded += units;
    const auto before = static_cast<std::uint64_t>(at - Start);
    return Expanded < (std::uint64_t{1} << 21) || Expanded < 10 * before;
  }

  const char16_t* Start = nullptr;  // of the document, after a byte-order mark

 private:
  std::map<std::u16string, Entity, std::less<>> Entities;
  std::map<std::u16string, ElementAttributes, std::less<>> Elements;
  // Consecutive start tags are mostly of a few types: the last one found.
  mutable const ElementAttributes* LastFound = nullptr;
  mutable std::u16string_view LastName;
  std::uint64_t Expanded = 0;  // units of replacement text, so far
};

}  // namespace getcode::fast
