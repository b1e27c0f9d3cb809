#pragma once

#include <cstdint>
#include <string_view>

#include "writer/CodeWriter.h"

namespace getcode {

// Why the fast converter left a document to the engine walk.
enum class FastDecline : unsigned char {
  None,             // it converted the document
  Fault,            // not well formed where it stopped: the engine reports
  NoText,           // no text, or text at an odd address
  NonAsciiName,     // a name with units beyond ASCII
  ParameterEntity,  // a parameter entity reference in the internal subset
  EntityMarkup,     // replacement text with markup, or with an entity the
                    // converter does not expand (external, or undeclared)
  EntityRecursion,  // an entity that refers to itself, or nested too deep
  ManyAttributes,   // more in one start tag than its duplicate check takes
  Amplification,    // expansions near the engine's guard against them
  OutputLimit,      // the stream passed the engine's bound for the text
  Memory,           // an allocation failed
};

// A short name for the reason, for tables and test output.
std::string_view DeclineName(FastDecline reason);

struct FastOutcome {
  FastDecline Reason = FastDecline::None;
  // Units the internal subset's tables and expansions touched (hashed,
  // compared, expanded, copied): beyond reading the text once, the only
  // work that could grow out of proportion to the document.
  std::uint64_t DeclarationWork = 0;

  bool Converted() const { return Reason == FastDecline::None; }
};

// Converts a document of the common kind straight from its text, without the
// engine: ASCII names with at most one colon, character references and the
// five predefined entities, comments, processing instructions and CDATA
// sections, namespaces and xml:space, and a document type declaration whose
// internal subset it applies as the engine does (attribute defaults and
// types, internal entities; see DocumentType.h).
//
// It reads the text and feeds the document model, which writes the stream.
// It converts the whole document, or declines and says why: on anything
// else, and on every fault a document can have, it stops having written no
// more of the stream than the engine walk writes before it meets the fault
// (a start tag's records only once the whole tag is read), and the engine
// walk then converts the document from the start. So what it accepts it
// must check as the engine would: it accepts only documents the engine
// accepts.
FastOutcome ConvertFast(const char16_t* XmlText, CodeWriter& writer) noexcept;

}  // namespace getcode
