#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace getcode {

// The namespace prefixes in scope while the walk is inside an element. The
// parser runs without namespace processing, so names stay as written; this
// only answers whether a prefix is bound, to reject unbound ones.
class NamespaceScope {
 public:
  // Records `xmlns:prefix="uri"`; an empty uri leaves the prefix unbound
  // inside the declaring element. When it throws, nothing has changed.
  void Declare(std::u16string_view prefix, bool bound);

  bool IsBound(std::u16string_view prefix) const;

  // Undoes the last `count` declarations, when their element ends.
  void Forget(std::size_t count) noexcept;

 private:
  static constexpr std::size_t None = static_cast<std::size_t>(-1);

  struct Declaration {
    std::u16string Prefix;
    bool Bound;
    std::size_t Hidden;  // the declaration of the prefix it hides, or None
  };

  void BuildIndex();

  std::vector<Declaration> InScope;  // innermost last
  // Most documents have a handful of declarations in scope, and looking
  // through them is cheapest. Once a document has more, an index from each
  // prefix to its innermost declaration takes over. It is ordered, not
  // hashed: no choice of prefixes can make its lookups slow.
  std::map<std::u16string, std::size_t, std::less<>> Innermost;
  bool Indexed = false;
};

}  // namespace getcode
