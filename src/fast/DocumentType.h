#pragma once

#include "Declarations.h"

namespace getcode::fast {

// After "<!DOCTYPE": the document type declaration up to just past its '>',
// with what its internal subset declares put into `declared`. The external
// subset is never read. False for a fault, or for anything left to the
// engine: a parameter entity reference, a name outside ASCII, a default
// that needs an entity this reader does not expand.
bool ReadDocumentType(Cursor& p, Declarations& declared);

// A reference at `at` (its '&'): a character reference, a predefined entity
// or a declared entity that expands here, in text or in an attribute value.
// Length 0 for anything else. An entity is expanded on its first use.
// `cost`, when given, receives the units the engine reads to expand it.
Reference ReadAnyReference(Cursor at, Declarations& declared, bool inValue,
                           std::uint64_t* cost = nullptr);

}  // namespace getcode::fast
