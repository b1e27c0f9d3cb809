/*
 * Records namespace prefix declarations on a stack, with their prefix units packed one after
 * another in a shared buffer. While few are in scope, lookups scan the stack; once eight are in
 * scope, the next Declare builds an ordered index from each prefix to its innermost declaration.
 * Declare and Forget then keep the index in step, and each declaration's Hidden links it to the
 * same-prefix declaration it shadows. Forget must undo declarations in the reverse order they were
 * made.
 */
#include "PrefixScope.h"

namespace getcode {
namespace {

constexpr std::size_t FewDeclarations = 8;

}  // namespace

void PrefixScope::Declare(std::u16string_view prefix, bool bound) {
  // The index is built before the new declaration is pushed, so the code below adds that
  // declaration to it like any later one.
  if (!Indexed && InScope.Size() >= FewDeclarations) BuildIndex();
  // Everything that can fail is undone before it throws.
  const std::size_t units = Units.Size();
  try {
    for (char16_t unit : prefix) Units.Push(unit);
    InScope.Push({units, prefix.size(), bound, None});
  } catch (...) {
    Units.Shrink(units);
    throw;
  }
  if (!Indexed) return;
  auto found = Innermost.find(prefix);
  // A prefix already indexed is shadowed: the new declaration keeps the old innermost index in
  // Hidden, for Forget to put back.
  if (found != Innermost.end()) {
    InScope.Back().Hidden = found->second;
    found->second = InScope.Size() - 1;
    return;
  }
  try {
    Innermost.emplace(std::u16string(prefix), InScope.Size() - 1);
  } catch (...) {
    InScope.Pop();
    Units.Shrink(units);
    throw;
  }
}

bool PrefixScope::IsBoundInIndex(std::u16string_view prefix) const {
  auto found = Innermost.find(prefix);
  return found != Innermost.end() && InScope[found->second].Bound;
}

void PrefixScope::Forget(std::size_t count) noexcept {
  for (; count != 0; --count) {
    const Declaration& last = InScope.Back();
    if (Indexed) {
      // Every indexed declaration's prefix is in the map, so found is valid here.
      auto found = Innermost.find(PrefixOf(last));
      if (last.Hidden == None)
        Innermost.erase(found);
      else
        found->second = last.Hidden;
    }
    Units.Shrink(last.Start);
    InScope.Pop();
  }
}

// Built aside and swapped in, so a failure leaves the scope unindexed.
void PrefixScope::BuildIndex() {
  std::map<std::u16string, std::size_t, std::less<>> index;
  for (std::size_t i = 0; i < InScope.Size(); ++i) {
    auto [entry, added] =
        index.try_emplace(std::u16string(PrefixOf(InScope[i])), i);
    if (!added) entry->second = i;
  }
  for (std::size_t i = 0; i < InScope.Size(); ++i) {
    InScope[i].Hidden = None;
    // j runs from i-1 down to 0, so Hidden gets the nearest earlier declaration of the same
    // prefix.
    for (std::size_t j = i; j-- > 0;)
      if (PrefixOf(InScope[j]) == PrefixOf(InScope[i])) {
        InScope[i].Hidden = j;
        break;
      }
  }
  Innermost.swap(index);
  Indexed = true;
}

}  // namespace getcode
