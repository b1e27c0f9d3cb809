#pragma once

#include <string>
#include <string_view>

namespace getcode::bench {

// The code stream of `xml` (UTF-16 in native byte order) as a user would get
// it from libxml2: xmlReadMemory into a tree, then a walk of the tree. The
// parser loads nothing from outside the text, substitutes internal entities
// and keeps CDATA sections. The result is empty when libxml2 rejects the
// document or it uses an unbound prefix (a stream is never empty).
//
// The tree keeps namespace declarations apart from the other attributes, so
// this writes them first; documents that interleave the two differ from
// GetCode in that order only.
std::u16string Libxml2Code(std::u16string_view xml);

// The same into `out`, reusing its storage.
void Libxml2Code(std::u16string_view xml, std::u16string& out);

// The stream with every attribute in document order, for checking GetCode
// against an independent parser: libxml2 runs in its SAX1 mode, whose
// start-tag callback still sees the attributes as written. That mode looks
// up namespaces through all ancestors of each element: time grows with the
// square of the nesting depth.
std::u16string Libxml2OracleCode(std::u16string_view xml);

}  // namespace getcode::bench
