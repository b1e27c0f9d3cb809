#include "Declarations.h"

namespace getcode::fast {
namespace {

// Up to this many of a kind are looked through one by one.
constexpr std::size_t Few = 16;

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
  if (!(ElementHashes & NameHash(name.data(), name.size()))) return nullptr;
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

void Declarations::AppendInValue(const Entity& entity) {
  Units.Reserve(entity.Text.Length);  // so the text stays put
  const char16_t* text = Units.begin() + entity.Text.At;
  for (std::size_t i = 0; i < entity.Text.Length; ++i)
    Units.Push(text[i] == u'\t' || text[i] == u'\n' ? u' ' : text[i]);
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
                                 bool expandable) {
  for (std::u16string_view predefined :
       {u"lt", u"gt", u"amp", u"apos", u"quot"})
    if (name == predefined) return;
  if (Find(Entities, EntityIndex, name) != None) return;
  Entities.Push({Keep(name), text, expandable});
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
  ElementHashes |= NameHash(name.data(), name.size());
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
}

}  // namespace getcode::fast
