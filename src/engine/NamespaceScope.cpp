/*
 * Keeps the prefixes declared by open elements as a stack, innermost last: Declare pushes, Forget
 * pops in reverse order, and IsBound reads the innermost match. Until eight declarations are in
 * scope, lookups scan backward; from then on an ordered index maps each prefix to its innermost
 * declaration, and each declaration remembers the one it hides.
 */
#include "NamespaceScope.h"

#include <algorithm>

namespace getcode {
namespace {

constexpr std::size_t FewDeclarations = 8;

}  // namespace

void NamespaceScope::Declare(std::u16string_view prefix, bool bound) {
  // Once built, the index stays in use even after Forget shrinks the stack.
  if (!Indexed && InScope.size() >= FewDeclarations) BuildIndex();
  Declaration declaration{std::u16string(prefix), bound, None};
  // Everything that can fail comes before the first change.
  if (InScope.size() == InScope.capacity())
    InScope.reserve(std::max(FewDeclarations, 2 * InScope.size()));
  if (Indexed) {
    auto found = Innermost.find(prefix);
    if (found == Innermost.end()) {
      Innermost.emplace(declaration.Prefix, InScope.size());
    } else {
      // For example, "a" declared at 2 and again at 9: entry 9 hides 2, and the index points at 9.
      declaration.Hidden = found->second;
      found->second = InScope.size();
    }
  }
  InScope.push_back(std::move(declaration));  // room reserved: cannot fail
}

bool NamespaceScope::IsBound(std::u16string_view prefix) const {
  // The xml prefix is always bound, with or without a declaration.
  if (prefix == u"xml") return true;
  if (Indexed) {
    auto found = Innermost.find(prefix);
    return found != Innermost.end() && InScope[found->second].Bound;
  }
  for (auto declaration = InScope.rbegin(); declaration != InScope.rend();
       ++declaration)
    if (declaration->Prefix == prefix) return declaration->Bound;
  return false;
}

void NamespaceScope::Forget(std::size_t count) noexcept {
  for (; count != 0; --count) {
    const Declaration& last = InScope.back();
    if (Indexed) {
      auto found = Innermost.find(last.Prefix);
      // Popping restores the hidden declaration, or drops a prefix nothing else declares.
      if (last.Hidden == None)
        Innermost.erase(found);
      else
        found->second = last.Hidden;
    }
    InScope.pop_back();
  }
}

// Built aside and swapped in, so a failure leaves the scope unindexed.
void NamespaceScope::BuildIndex() {
  std::map<std::u16string, std::size_t, std::less<>> index;
  std::vector<std::size_t> hidden(InScope.size(), None);
  for (std::size_t i = 0; i < InScope.size(); ++i) {
    // For a duplicate prefix, the later declaration replaces the earlier one in the index and
    // records it as hidden.
    auto [entry, added] = index.try_emplace(InScope[i].Prefix, i);
    if (!added) {
      hidden[i] = entry->second;
      entry->second = i;
    }
  }
  for (std::size_t i = 0; i < InScope.size(); ++i)
    InScope[i].Hidden = hidden[i];
  Innermost.swap(index);
  Indexed = true;
}

}  // namespace getcode
