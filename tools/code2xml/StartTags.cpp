/*
 * Tracks namespace prefixes through a stream of start and end tags, and throws StreamProblem at
 * the first repeated attribute or unbound prefix. Begin starts an element, Attribute records each
 * of its attributes, and Finish registers the element's xmlns: declarations before it checks
 * anything. So an element's own declarations cover its name and its attributes. Bindings maps each
 * prefix to a stack of flags, true where the declaration has a non-empty value. Declared and
 * DeclaredBy record what each element pushed, so Close, called once per finished element in
 * nesting order, pops exactly that.
 */
#include "StartTags.h"

#include <algorithm>
#include <numeric>

#include "QuotedName.h"
#include "XmlWriting.h"

namespace code2xml {
namespace {

constexpr std::u16string_view Xmlns = u"xmlns:";

}  // namespace

void StartTags::Begin(std::u16string_view name, std::size_t offset) {
  Name.assign(name);
  Offset = offset;
  Attributes.clear();
  Open = true;
}

void StartTags::Attribute(std::u16string_view name, std::u16string_view value,
                          std::size_t offset) {
  bool declares = name.starts_with(Xmlns);
  // An empty value still counts as a declaration but pushes false, so the prefix is unbound inside
  // that element.
  Attributes.push_back(
      {std::u16string(name), offset, declares, declares && !value.empty()});
}

void StartTags::Finish() {
  Open = false;
  // A repeated attribute: each one whose name an earlier one has.
  std::vector<std::size_t> order(Attributes.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // A stable sort of the indices brings equal names together in their original order, so only the
  // later copies are marked. Names b, a, b give order 1, 0, 2, and index 2 is marked.
  std::stable_sort(order.begin(), order.end(),
                   [this](std::size_t a, std::size_t b) {
                     return Attributes[a].Name < Attributes[b].Name;
                   });
  std::vector<bool> repeated(Attributes.size(), false);
  for (std::size_t i = 1; i < order.size(); ++i)
    if (Attributes[order[i]].Name == Attributes[order[i - 1]].Name)
      repeated[order[i]] = true;

  std::size_t declared = 0;
  for (const Written& attribute : Attributes)
    if (attribute.Declares) {
      std::u16string prefix = attribute.Name.substr(Xmlns.size());
      Bindings[prefix].push_back(attribute.Binds);
      Declared.push_back(std::move(prefix));
      ++declared;
    }
  // This is pushed before any check can throw, so each Finish leaves exactly one entry for Close
  // to pop.
  DeclaredBy.push_back(declared);

  // The first fault in stream order.
  CheckPrefix(Name, Offset);
  for (std::size_t i = 0; i < Attributes.size(); ++i) {
    const Written& attribute = Attributes[i];
    if (repeated[i])
      throw StreamProblem(attribute.Offset, "repeated attribute " +
                                                QuotedName(attribute.Name) +
                                                ": the element has it already");
    if (!attribute.Declares) CheckPrefix(attribute.Name, attribute.Offset);
  }
}

void StartTags::Close() {
  for (std::size_t count = DeclaredBy.back(); count != 0; --count) {
    auto found = Bindings.find(Declared.back());
    found->second.pop_back();
    if (found->second.empty()) Bindings.erase(found);
    Declared.pop_back();
  }
  DeclaredBy.pop_back();
}

bool StartTags::IsBound(std::u16string_view prefix) const {
  if (prefix == u"xml") return true;
  auto found = Bindings.find(prefix);
  // xml is bound with no declaration; for any other prefix the innermost declaration decides.
  return found != Bindings.end() && found->second.back();
}

void StartTags::CheckPrefix(std::u16string_view name,
                            std::size_t offset) const {
  std::size_t colon = name.find(u':');
  if (colon == std::u16string_view::npos) return;
  std::u16string_view prefix = name.substr(0, colon);
  if (!IsBound(prefix))
    throw StreamProblem(offset, "unbound prefix " + QuotedName(prefix) +
                                    " in " + QuotedName(name) +
                                    ": no declaration of it with a value is "
                                    "in scope");
}

}  // namespace code2xml
