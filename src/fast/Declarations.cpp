#include "Declarations.h"

#include <utility>

namespace getcode::fast {

const DeclaredAttribute* ElementAttributes::Find(
    std::u16string_view name) const {
  auto found = ByName.find(name);
  return found == ByName.end() ? nullptr : found->second;
}

void ElementAttributes::Declare(DeclaredAttribute attribute) {
  if (Find(attribute.Units)) return;
  Declared.push_back(std::move(attribute));
  const DeclaredAttribute& stored = Declared.back();
  try {
    ByName.emplace(stored.Units, &stored);
  } catch (...) {
    Declared.pop_back();
    throw;
  }
  AnyTokenized = AnyTokenized || stored.Tokenized;
  AnyDefaulted = AnyDefaulted || stored.Defaulted;
}

const Entity* Declarations::FindEntity(std::u16string_view name) const {
  auto found = Entities.find(name);
  return found == Entities.end() ? nullptr : &found->second;
}

const ElementAttributes* Declarations::FindElement(
    std::u16string_view name) const {
  if (LastFound && name == LastName) return LastFound;
  auto found = Elements.find(name);
  if (found == Elements.end()) return nullptr;
  LastName = found->first;
  LastFound = &found->second;
  return LastFound;
}

void Declarations::DeclareEntity(std::u16string_view name, Entity entity) {
  for (std::u16string_view predefined :
       {u"lt", u"gt", u"amp", u"apos", u"quot"})
    if (name == predefined) return;
  if (Entities.find(name) != Entities.end()) return;
  Entities.emplace(std::u16string(name), std::move(entity));
}

ElementAttributes& Declarations::ElementNamed(std::u16string_view name) {
  auto found = Elements.find(name);
  if (found != Elements.end()) return found->second;
  return Elements.emplace(std::u16string(name), ElementAttributes{})
      .first->second;
}

}  // namespace getcode::fast
