#pragma once

#include <string>
#include <string_view>

namespace getcode::bench {

// The code stream of `xml` (UTF-16 in native byte order) as a user would get
// it from pugixml: parse keeping comments, PIs and white space text, then
// walk the tree. pugixml does not read the DTD, so documents that use its
// entities differ; it is a speed reference, not a check. Empty when pugixml
// rejects the document.
std::u16string PugixmlCode(std::u16string_view xml);

// The same into `out`, reusing its storage.
void PugixmlCode(std::u16string_view xml, std::u16string& out);

}  // namespace getcode::bench
