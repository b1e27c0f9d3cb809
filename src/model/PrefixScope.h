#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "SmallStack.h"

namespace getcode {

// The namespace prefixes in scope inside an element. Names stay as written
// (no namespace processing); this only answers whether a prefix is bound, to
// refuse unbound ones. Prefixes are copied, as a reader's names may not
// outlive its call, into storage that needs no allocation for a handful.
class PrefixScope {
 public:
  // Records `xmlns:prefix="uri"`; an empty uri leaves the prefix unbound
  // inside the declaring element. When it throws, nothing has changed.
  void Declare(std::u16string_view prefix, bool bound);

  // Inline, since most documents declare no prefix or a few, and every
  // prefixed name asks.
  bool IsBound(std::u16string_view prefix) const {
    if (InScope.Empty() || prefix == u"xml") return prefix == u"xml";
    if (Indexed) return IsBoundInIndex(prefix);
    for (auto declaration = InScope.end(); declaration-- != InScope.begin();)
      if (PrefixOf(*declaration) == prefix) return declaration->Bound;
    return false;
  }

  // Undoes the last `count` declarations, when their element ends.
  void Forget(std::size_t count) noexcept;

 private:
  static constexpr std::size_t None = static_cast<std::size_t>(-1);

  struct Declaration {
    std::size_t Start;  // of its prefix in Units
    std::size_t Length;
    bool Bound;
    std::size_t Hidden;  // the declaration of the prefix it hides, or None
  };

  std::u16string_view PrefixOf(const Declaration& declaration) const {
    return {Units.begin() + declaration.Start, declaration.Length};
  }
  void BuildIndex();
  bool IsBoundInIndex(std::u16string_view prefix) const;

  SmallStack<Declaration, 8> InScope;  // innermost last
  SmallStack<char16_t, 64> Units;      // their prefixes, one after another
  // Most documents have a handful of declarations in scope, and looking
  // through them is cheapest. Once a document has more, an index from each
  // prefix to its innermost declaration takes over. It is ordered, not
  // hashed: no choice of prefixes can make its lookups slow.
  std::map<std::u16string, std::size_t, std::less<>> Innermost;
  bool Indexed = false;
};

}  // namespace getcode
