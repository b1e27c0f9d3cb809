#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace code2xml {

// The library's rules for a start tag, which hold across records: no
// attribute twice (names compared as written), and every prefix bound. The
// library reads names as written and binds a prefix (the name up to its
// first colon) by an xmlns:prefix attribute with a non-empty value, on the
// element itself or one around it; xml is always bound, and an empty value
// unbinds the prefix inside the element that has it.
//
// Fed a stream's records in order: Begin for an element start, Attribute
// for each of its attributes, Finish once they are all known (its own
// declarations bind its own name), Close at its end. Finish throws
// StreamProblem at the offset of the record at fault.
class StartTags {
 public:
  void Begin(std::u16string_view name, std::size_t offset);
  void Attribute(std::u16string_view name, std::u16string_view value,
                 std::size_t offset);
  void Finish();
  void Close();
  bool Pending() const { return Open; }

 private:
  struct Written {
    std::u16string Name;
    std::size_t Offset;
    bool Declares;  // xmlns:prefix
    bool Binds;     // ... with a non-empty value
  };

  bool IsBound(std::u16string_view prefix) const;
  void CheckPrefix(std::u16string_view name, std::size_t offset) const;

  bool Open = false;
  std::u16string Name;
  std::size_t Offset = 0;
  std::vector<Written> Attributes;
  // Each prefix's declarations in scope, innermost last; ordered, so that no
  // choice of prefixes makes the look-ups slow.
  std::map<std::u16string, std::vector<bool>, std::less<>> Bindings;
  std::vector<std::u16string> Declared;  // in order, for Close
  std::vector<std::size_t> DeclaredBy;   // how many, per open element
};

}  // namespace code2xml
