#include "Declarations.h"

#include <algorithm>

namespace getcode::fast {
namespace {

// Up to this many of a kind are looked through one by one.
constexpr std::size_t Few = 16;
// Entities inside entities deeper than this are the engine's.
constexpr int DeepestEntity = 32;
// Expansions are kept only while all the kept units stay below this; past
// it the entities left are the engine's, so a subset cannot make the
// converter build more than this whatever it nests.
constexpr std::size_t MostKeptUnits = std::size_t{1} << 22;

}  // namespace

template <class Items>
std::size_t Declarations::Find(const Items& items, const Index& index,
                               std::u16string_view name) const {
  if (!index.empty()) {
    auto found = index.find(name);
    return found == index.end() ? None : found->second;
  }
  for (std::size_t i = 0; i < items.Size(); ++i)
    if (items[i].Name.Length == name.size() && View(items[i].Name) == name)
      return i;
  return None;
}

std::u16string Declarations::AttributeKey(std::size_t element,
                                          std::u16string_view name) const {
  std::u16string key;
  for (int shift = 0; shift < 64; shift += 16)
    key += static_cast<char16_t>(static_cast<std::uint64_t>(element) >> shift);
  key += name;
  return key;
}

const Declarations::Entity* Declarations::FindEntity(
    std::u16string_view name) const {
  std::size_t found = Find(Entities, EntityIndex, name);
  return found == None ? nullptr : &Entities[found];
}

const Declarations::Element* Declarations::FindElement(
    std::u16string_view name) const {
  if (!MayApply(name.data(), name.size())) return nullptr;
  if (LastElement != None && View(Elements[LastElement].Name) == name)
    return &Elements[LastElement];
  std::size_t found = Find(Elements, ElementIndexes, name);
  if (found == None) return nullptr;
  LastElement = found;
  return &Elements[found];
}

const Declarations::Attribute* Declarations::FindAttribute(
    const Element& element, std::u16string_view name) const {
  if (element.Count > Few) {
    auto found = AttributeIndex.find(AttributeKey(
        static_cast<std::size_t>(&element - Elements.begin()), name));
    return found == AttributeIndex.end() ? nullptr : &Attributes[found->second];
  }
  for (std::size_t i = element.First; i != None; i = Attributes[i].Next)
    if (View(Attributes[i].Name) == name) return &Attributes[i];
  return nullptr;
}

Declarations::Span Declarations::Keep(std::u16string_view text) {
  Span span{Units.Size(), text.size()};
  Append(text);
  return span;
}

void Declarations::TrimSince(std::size_t mark) {
  std::size_t kept = mark;
  for (std::size_t i = mark; i < Units.Size(); ++i)
    if (Units[i] != u' ' || (kept != mark && Units[kept - 1] != u' '))
      Units[kept++] = Units[i];
  if (kept != mark && Units[kept - 1] == u' ') --kept;
  Units.Shrink(kept);
}

void Declarations::DeclareEntity(std::u16string_view name, Span text,
                                 bool internal, bool unparsed) {
  for (std::u16string_view predefined :
       {u"lt", u"gt", u"amp", u"apos", u"quot"})
    if (name == predefined) return;
  if (Find(Entities, EntityIndex, name) != None) return;
  Entity entity;
  entity.Name = Keep(name);
  entity.Text = text;
  entity.Internal = internal;
  entity.Unparsed = unparsed;
  Entities.Push(entity);
  if (Entities.Size() > Few) {
    if (EntityIndex.empty())
      for (std::size_t i = 0; i + 1 < Entities.Size(); ++i)
        EntityIndex.emplace(View(Entities[i].Name), i);
    EntityIndex.emplace(name, Entities.Size() - 1);
  }
}

std::size_t Declarations::ElementIndex(std::u16string_view name) {
  std::size_t found = Find(Elements, ElementIndexes, name);
  if (found != None) return found;
  Element element;
  element.Name = Keep(name);
  Elements.Push(element);
  if (Elements.Size() > Few) {
    if (ElementIndexes.empty())
      for (std::size_t i = 0; i + 1 < Elements.Size(); ++i)
        ElementIndexes.emplace(View(Elements[i].Name), i);
    ElementIndexes.emplace(name, Elements.Size() - 1);
  }
  return Elements.Size() - 1;
}

void Declarations::DeclareAttribute(std::size_t element,
                                    const Attribute& attribute) {
  Element& type = Elements[element];
  const std::u16string_view name = View(attribute.Name);
  if (FindAttribute(type, name)) return;
  const std::size_t index = Attributes.Size();
  Attributes.Push(attribute);
  if (type.Count == Few)  // the index takes over from here
    for (std::size_t i = type.First; i != None; i = Attributes[i].Next)
      AttributeIndex.emplace(AttributeKey(element, View(Attributes[i].Name)),
                             i);
  if (type.Count >= Few)
    AttributeIndex.emplace(AttributeKey(element, name), index);
  (type.Last == None ? type.First : Attributes[type.Last].Next) = index;
  type.Last = index;
  ++type.Count;
  if (attribute.Tokenized) type.TokenizedHashes |= attribute.Hash;
  type.AnyDefaulted = type.AnyDefaulted || attribute.Defaulted;
  if (attribute.Tokenized || attribute.Defaulted)
    ElementHashes |= NameHash(Units.begin() + type.Name.At, type.Name.Length);
}

}  // namespace getcode::fast

namespace getcode::fast {

bool Declarations::AppendValueExpansion(std::u16string_view name,
                                        std::uint64_t& cost) {
  const std::size_t entity = Find(Entities, EntityIndex, name);
  if (entity == None) return SkipsUndeclared();  // then it stands for nothing
  return AppendExpansion(entity, true, 0, cost);
}

void Declarations::ExpandEntities() {
  for (std::size_t i = 0; i < Entities.Size(); ++i) {
    std::uint64_t cost = 0;
    std::size_t mark = Mark();
    Entities[i].InText = AppendExpansion(i, false, 0, cost);
    if (!Entities[i].InText) Units.Shrink(mark);
    Entities[i].Content = Since(mark);
    std::uint64_t valueCost = 0;
    mark = Mark();
    Entities[i].InValue = AppendExpansion(i, true, 0, valueCost);
    if (!Entities[i].InValue) Units.Shrink(mark);
    Entities[i].Value = Since(mark);
    Entities[i].Cost = std::max(cost, valueCost);
  }
}

bool Declarations::AppendExpansion(std::size_t entity, bool inValue, int depth,
                                   std::uint64_t& cost) {
  Entity& expanded = Entities[entity];  // Entities do not grow meanwhile
  if (!expanded.Internal || expanded.Open || depth == DeepestEntity)
    return false;  // external, recursive, or too deep
  cost += expanded.Text.Length;
  expanded.Open = true;
  const bool done = AppendExpandedText(expanded.Text, inValue, depth, cost);
  expanded.Open = false;
  return done;
}

// The replacement text read again where it is referred to. Units are read
// by index: appending may move them.
bool Declarations::AppendExpandedText(Span text, bool inValue, int depth,
                                      std::uint64_t& cost) {
  const std::size_t end = text.At + text.Length;
  for (std::size_t i = text.At; i < end;) {
    if (Units.Size() >= MostKeptUnits) return false;
    const char16_t unit = Units[i];
    if (unit == u'&') {
      const char16_t* at = Units.begin() + i;
      const Reference reference = ReadReference(at);
      if (reference.Length != 0) {  // read whole before anything moves
        Append({reference.Units, reference.Count});
        i += reference.Length;
        continue;
      }
      Name name;
      if (!ReadName(at + 1, name) || i + name.Length + 2 > end ||
          at[1 + name.Length] != u';')
        return false;
      const std::size_t nested =
          Find(Entities, EntityIndex, {name.Start, name.Length});
      // An undeclared one that the engine passes over stands for nothing in
      // a value; in text it would be a child node, which is the engine's.
      if (nested == None ? !(inValue && SkipsUndeclared())
                         : !AppendExpansion(nested, inValue, depth + 1, cost))
        return false;
      i += name.Length + 2;
    } else if (unit == u'<') {
      return false;  // markup: the engine's
    } else if (inValue && (unit == u'\t' || unit == u'\n' || unit == u'\r')) {
      // In a value each white space character is a space, those of a CR LF
      // pair too; in text the engine keeps a CR of replacement text as it is.
      Units.Push(u' ');
      ++i;
    } else {
      if (!inValue && unit == u']' && i + 2 < end && Units[i + 1] == u']' &&
          Units[i + 2] == u'>')
        return false;
      Units.Push(unit);
      ++i;
    }
  }
  return true;
}

}  // namespace getcode::fast
