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
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view text) const noexcept {
      return std::hash<std::u16string_view>{}(text);
    }
  };

  struct Undo {
    std::u16string Prefix;
    bool Bound;  // what this declaration made it
    enum class Was : unsigned char { Absent, Unbound, Bound } Previous;
  };

  std::unordered_map<std::u16string, bool, Hash, std::equal_to<>> Bindings;
  std::vector<Undo> History;  // the declarations in scope, innermost last
};

}  // namespace getcode
