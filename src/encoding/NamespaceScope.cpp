/*
 * Keeps the namespace declarations in scope as a stack. While there are few declarations and no
 * index exists, lookups scan the stack from the innermost entry. Once the index is built, it maps
 * each prefix to its stack positions, and Declare and Forget keep it in step.
 */
#include "NamespaceScope.h"

namespace getcode {
namespace {

constexpr std::size_t FewDeclarations = 8;

}  // namespace

void NamespaceScope::Declare(std::u16string_view prefix, bool bound) {
  InScope.push_back({std::u16string(prefix), bound});
  if (Indexed) ByPrefix[InScope.back().Prefix].push_back(InScope.size() - 1);
}

bool NamespaceScope::IsBound(std::u16string_view prefix) const {
  // The xml prefix is bound in every scope, whatever is declared.
  if (prefix == u"xml") return true;
  if (!Indexed && InScope.size() <= FewDeclarations) {
    for (auto declaration = InScope.rbegin(); declaration != InScope.rend();
         ++declaration)
      if (declaration->Prefix == prefix) return declaration->Bound;
    return false;
  }
  if (!Indexed) BuildIndex();
  auto found = ByPrefix.find(prefix);
  // The vector's last position is the innermost declaration of that prefix.
  return found != ByPrefix.end() && InScope[found->second.back()].Bound;
}

void NamespaceScope::Forget(std::size_t count) {
  for (; count != 0; --count) {
    if (Indexed) {
      // Declarations are removed in reverse order, so the one being removed is always the last
      // entry in its prefix's vector.
      auto found = ByPrefix.find(InScope.back().Prefix);
      found->second.pop_back();
      if (found->second.empty()) ByPrefix.erase(found);
    }
    InScope.pop_back();
  }
}

void NamespaceScope::BuildIndex() const {
  for (std::size_t i = 0; i < InScope.size(); ++i)
    ByPrefix[InScope[i].Prefix].push_back(i);
  Indexed = true;
}

}  // namespace getcode
