#include "Declarations.h"

#include <algorithm>

#include "engine/HashSalt.h"

namespace getcode::fast {
namespace {

// Entities inside entities deeper than this are the engine's.
constexpr int DeepestEntity = 32;
// Expansions are made only while all the units built and kept stay below
// this; past it the entities left are the engine's, so a subset cannot make
// the converter build more than this whatever it nests.
constexpr std::size_t MostKeptUnits = std::size_t{1} << 22;

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
  return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

}  // namespace

std::uint64_t HashKey() noexcept {
  return (static_cast<std::uint64_t>(HashSalt()) ^ 0x5BD1E9955BD1E995ull) *
         0x9E3779B97F4A7C15ull;
}

std::size_t Declarations::FindEntity(std::u16string_view name,
                                     std::uint64_t hash) {
  return EntityTable.Find(hash, [&](std::size_t i) {
    Work += name.size();
    return View(Entities[i].Name) == name;
  });
}

const Declarations::Element* Declarations::FindElement(
    std::u16string_view name) {
  if (!MayApply(name.data(), name.size())) return nullptr;
  if (LastElement != None && View(Elements[LastElement].Name) == name)
    return &Elements[LastElement];
  const std::size_t found = ElementTable.Find(Hash(name), [&](std::size_t i) {
    Work += name.size();
    return View(Elements[i].Name) == name;
  });
  if (found == None) return nullptr;
  LastElement = found;
  return &Elements[found];
}

// Keyed by the element type too: each type's names are its own.
std::size_t Declarations::FindAttribute(std::size_t element,
                                        std::u16string_view name,
                                        std::uint64_t hash) {
  return AttributeTable.Find(hash, [&](std::size_t i) {
    Work += name.size();
    return Attributes[i].Element == element && View(Attributes[i].Name) == name;
  });
}

const Declarations::Attribute* Declarations::FindAttribute(
    const Element& element, std::u16string_view name) {
  const auto type = static_cast<std::size_t>(&element - Elements.begin());
  const std::size_t found = FindAttribute(type, name, Hash(name) ^ type);
  return found == None ? nullptr : &Attributes[found];
}

Declarations::Span Declarations::Keep(std::u16string_view text) {
  const std::size_t mark = Mark();
  Append(text);
  return Close(mark);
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
  const std::uint64_t hash = Hash(name);
  if (FindEntity(name, hash) != None) return;
  Entity entity;
  entity.Name = Keep(name);
  entity.Text = text;
  entity.Internal = internal;
  entity.Unparsed = unparsed;
  Entities.Push(entity);
  EntityTable.Add(hash, Entities.Size() - 1);
}

std::size_t Declarations::ElementIndex(std::u16string_view name) {
  const std::uint64_t hash = Hash(name);
  const std::size_t found = ElementTable.Find(hash, [&](std::size_t i) {
    Work += name.size();
    return View(Elements[i].Name) == name;
  });
  if (found != None) return found;
  Element element;
  element.Name = Keep(name);
  Elements.Push(element);
  ElementTable.Add(hash, Elements.Size() - 1);
  return Elements.Size() - 1;
}

void Declarations::DeclareAttribute(std::size_t element, Attribute attribute) {
  const std::u16string_view name = View(attribute.Name);
  const std::uint64_t hash = Hash(name) ^ element;
  if (FindAttribute(element, name, hash) != None) return;
  const std::size_t index = Attributes.Size();
  attribute.Element = element;
  Attributes.Push(attribute);
  AttributeTable.Add(hash, index);
  Element& type = Elements[element];
  (type.Last == None ? type.First : Attributes[type.Last].Next) = index;
  type.Last = index;
  if (attribute.Tokenized) type.TokenizedHashes |= attribute.Hash;
  type.AnyDefaulted = type.AnyDefaulted || attribute.Defaulted;
  if (attribute.Tokenized || attribute.Defaulted)
    ElementHashes |= NameHash(Units.begin() + type.Name.At, type.Name.Length);
}

bool Declarations::Expand(std::uint64_t units, const char16_t* at) {
  const auto before = Dropped + static_cast<std::uint64_t>(at - Start);
  if (before < CountedTo) return true;
  CountedTo = before + 1;
  ExpandedUnits = SaturatingAdd(ExpandedUnits, units);
  constexpr std::uint64_t Awake = 3584 * 1024;
  if (before < Awake && ExpandedUnits < Awake - before) return true;
  // At most 50 times the document so far, without the product wrapping.
  if (ExpandedUnits / 50 + (ExpandedUnits % 50 != 0) <= before) return true;
  return Refuse(Refusal::Amplification);
}

}  // namespace getcode::fast

namespace getcode::fast {

Reference Declarations::Refer(std::u16string_view name, bool inValue,
                              std::uint64_t& cost) {
  Reference reference;
  const std::size_t found = FindEntity(name, Hash(name));
  // What the engine passes over: in text a child node, in a value nothing.
  const bool passed =
      found == None ? SkipsUndeclared()
                    : !Entities[found].Internal && !Entities[found].Unparsed &&
                          !inValue;
  if (passed) {
    reference.Length = name.size() + 2;
    reference.Skipped = !inValue;
    return reference;
  }
  if (found == None) return reference;
  bool passedOver = false;
  const Expansion* expansion = Expanded(found, inValue, 0, passedOver);
  Building.clear();
  if (!expansion) return reference;
  reference.Length = name.size() + 2;
  reference.Count = expansion->Length;
  reference.Replacement = expansion->Units;
  cost = expansion->Cost;
  return reference;
}

// The expansion of `entity`, made here on its first use and kept, refused
// ones too. One made now also stays at the end of Building, where the
// expansion that needs it is being made. Inside the subset, one that passed
// over an undeclared entity serves this use only: a later declaration may
// give that name a meaning. `passedOver` tells the expansion that needs it.
const Declarations::Expansion* Declarations::Expanded(std::size_t entity,
                                                      bool inValue, int depth,
                                                      bool& passedOver) {
  Entity& expanded = Entities[entity];  // Entities do not grow meanwhile
  Expansion& kept = expanded.In[inValue];
  if (kept.Is == Expansion::Made) return &kept;
  if (kept.Is == Expansion::Refused) return nullptr;
  if (!expanded.Internal) {  // external: never read here
    Refuse(Refusal::Markup);
    return nullptr;
  }
  if (expanded.Open || depth == DeepestEntity) {
    Refuse(Refusal::Recursion);
    return nullptr;
  }
  const std::size_t mark = Building.size();
  std::uint64_t cost = expanded.Text.Length;
  expanded.Open = true;
  bool passed = false;
  const bool made =
      AppendExpandedText(expanded.Text, inValue, depth, cost, passed);
  expanded.Open = false;
  if (!made) {
    kept.Is = Expansion::Refused;
    return nullptr;
  }
  const std::size_t length = Building.size() - mark;
  auto units = std::make_unique<char16_t[]>(length + 1);
  std::copy_n(Building.data() + mark, length, units.get());
  units[length] = 0;  // the end of its cursor, as every kept text has
  Work += length;
  KeptUnits += length;
  const Expansion result{Expansion::Made, units.get(), length, cost};
  Kept.push_back(std::move(units));
  if (passed && !SubsetRead) {
    passedOver = true;
    Provisional = result;
    return &Provisional;
  }
  kept = result;
  return &kept;
}

// The replacement text read where it is referred to, appended to Building.
bool Declarations::AppendExpandedText(Span text, bool inValue, int depth,
                                      std::uint64_t& cost, bool& passedOver) {
  Work += text.Length;
  for (Cursor p = Read(text); *p != 0;) {  // up to its end
    if (Building.size() >= MostKeptUnits - std::min(KeptUnits, MostKeptUnits))
      return Refuse(Refusal::Amplification);
    const char16_t unit = *p;
    if (unit == u'&') {
      const Reference reference = ReadReference(p);
      if (reference.Length != 0) {
        Building.append(reference.Units, reference.Count);
        p += reference.Length;
        continue;
      }
      Name name;
      if (!ReadName(p + 1, name) || p[1 + name.Length] != u';')
        return Refuse(Refusal::Markup);
      const std::u16string_view nested{name.Start, name.Length};
      const std::size_t found = FindEntity(nested, Hash(nested));
      // An undeclared one that the engine passes over stands for nothing in
      // a value; in text it would be a child node, which is the engine's.
      if (found == None) {
        if (!(inValue && SkipsUndeclared())) return Refuse(Refusal::Markup);
        passedOver = true;
      } else {
        const Expansion& known = Entities[found].In[inValue];
        if (known.Is == Expansion::Made) {  // copied, never made again
          Work += known.Length;
          Building.append(known.Units, known.Length);
        }
        const Expansion* expansion =
            known.Is == Expansion::Made ? &known
                                        : Expanded(found, inValue, depth + 1,
                                                   passedOver);
        if (!expansion) return false;
        cost = SaturatingAdd(cost, expansion->Cost);
        // Past this the engine's guard would refuse, unless the document is
        // large; declining is then safe, and bounds what one use costs here
        // when expansions are not kept.
        if (cost > MostKeptUnits) return Refuse(Refusal::Amplification);
      }
      p += name.Length + 2;
    } else if (unit == u'<') {
      return Refuse(Refusal::Markup);
    } else if (inValue && (unit == u'\t' || unit == u'\n' || unit == u'\r')) {
      // In a value each white space character is a space, those of a CR LF
      // pair too; in text the engine keeps a CR of replacement text as it is.
      Building.push_back(u' ');
      ++p;
    } else {
      if (!inValue && unit == u']' && p[1] == u']' && p[2] == u'>')
        return Refuse(Refusal::Markup);
      Building.push_back(unit);
      ++p;
    }
  }
  return true;
}

}  // namespace getcode::fast
