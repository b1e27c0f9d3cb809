#include "NamespaceScope.h"

namespace getcode {

void NamespaceScope::Declare(std::u16string_view prefix, bool bound) {
  auto found = Bindings.find(prefix);
  if (found == Bindings.end()) {
    History.push_back({std::u16string(prefix), bound, Undo::Was::Absent});
    Bindings.emplace(std::u16string(prefix), bound);
    return;
  }
  History.push_back({std::u16string(prefix), bound,
                     found->second ? Undo::Was::Bound : Undo::Was::Unbound});
  found->second = bound;
}

bool NamespaceScope::IsBound(std::u16string_view prefix) const {
  if (prefix == u"xml") return true;
  // Most documents have a handful of declarations in scope: looking through
  // them, innermost first, is cheaper than hashing. Many go to the map.
  constexpr std::size_t FewDeclarations = 8;
  if (History.size() <= FewDeclarations) {
    for (auto undo = History.rbegin(); undo != History.rend(); ++undo)
      if (undo->Prefix == prefix) return undo->Bound;
    return false;
  }
  auto found = Bindings.find(prefix);
  return found != Bindings.end() && found->second;
}

void NamespaceScope::Forget(std::size_t count) {
  for (; count != 0; --count) {
    Undo& last = History.back();
    if (last.Previous == Undo::Was::Absent)
      Bindings.erase(Bindings.find(last.Prefix));
    else
      Bindings.find(last.Prefix)->second = last.Previous == Undo::Was::Bound;
    History.pop_back();
  }
}

}  // namespace getcode
