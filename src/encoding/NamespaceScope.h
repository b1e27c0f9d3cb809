#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace getcode {

// The namespace prefixes in scope while the walk is inside an element. The
// parser runs without namespace processing, so names stay as written; this
// only answers whether a prefix is bound, to reject unbound ones.
class NamespaceScope {
 public:
  // Records `xmlns:prefix="uri"`; an empty uri leaves the prefix unbound
  // inside the declaring element.
  void Declare(std::u16string_view prefix, bool bound);

  bool IsBound(std::u16string_view prefix) const;

  // Undoes the last `count` declarations, when their element ends.
  void Forget(std::size_t count);

 private:
  struct Declaration {
    std::u16string Prefix;
    bool Bound;
  };

  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view text) const noexcept {
      return std::hash<std::u16string_view>{}(text);
    }
  };

  // Where each prefix is declared in InScope, innermost last.
  using Index = std::unordered_map<std::u16string, std::vector<std::size_t>,
                                   Hash, std::equal_to<>>;

  void BuildIndex() const;

  std::vector<Declaration> InScope;  // innermost last
  // Most documents have a handful of declarations in scope, and looking
  // through them is cheapest. Once a document has many, an index is built
  // and kept up to date from then on, so no document costs more than a hash
  // lookup per prefixed name.
  mutable Index ByPrefix;
  mutable bool Indexed = false;
};

}  // namespace getcode
