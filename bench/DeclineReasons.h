#pragma once

#include <string_view>

namespace getcode::bench {

// Why the fast converter might decline a document, told from the document's
// features by a rough scan: a description for a table, not a parser. The
// first that applies, in this order.
enum class Decline {
  Xml11,
  EngineRefuses,       // not converted by the engine walk either
  ParameterReference,  // %name; in the internal subset
  UnknownReference,    // &name; to an undeclared or external entity
  EntityMarkup,        // a referenced entity's value holds < or &
  NonAsciiName,
  Doctype,  // a document type declaration, none of the above
  Other,
};

inline constexpr int DeclineCount = static_cast<int>(Decline::Other) + 1;

std::string_view DeclineName(Decline reason);

// `engineAccepts`: whether the engine walk alone converts the document.
Decline ClassifyDecline(std::u16string_view xml, bool engineAccepts);

}  // namespace getcode::bench
