#include "NamespaceScope.h"

namespace getcode {

void NamespaceScope::Declare(std::u16string_view prefix, bool bound) {
  auto found = Bindings.find(prefix);
  if (found == Bindings.end()) {
    History.push_back({std::u16string(prefix), Undo::Was::Absent});
    Bindings.emplace(std::u16string(prefix), bound);
    return;
  }
  History.push_back({std::u16string(prefix),
                     found->second ? Undo::Was::Bound : Undo::Was::Unbound});
  found->second = bound;
}

bool NamespaceScope::IsBound(std::u16string_view prefix) const {
  if (prefix == u"xml") return true;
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
