#pragma once

#include "writer/CodeWriter.h"

namespace getcode {

// Converts a document of the common kind straight from its text, without the
// engine: ASCII names with at most one colon, character references and the
// five predefined entities, comments, processing instructions and CDATA
// sections, namespaces and xml:space, and a document type declaration whose
// internal subset it applies as the engine does (attribute defaults and
// types, internal entities; see DocumentType.h).
//
// It reads the text and feeds the document model, which writes the stream.
// It converts the whole document, or declines: on anything else, and on
// every fault a document can have, it returns false having written no more
// of the stream than the engine walk writes before it meets the fault (a
// start tag's records only once the whole tag is read), and the engine walk
// then converts the document from the start. So what it accepts it must
// check as the engine would: it accepts only documents the engine accepts.
bool ConvertFast(const char16_t* XmlText, CodeWriter& writer) noexcept;

}  // namespace getcode
