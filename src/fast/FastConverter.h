#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

// What a stream gives the fast converter besides its writer.
class FastHost {
 public:
  // Room for at least `units` more units in the writer's area.
  virtual void Reserve(std::size_t units) = 0;
  // The writer's limit once `read` units of the document have been read.
  virtual void Bound(std::uint64_t read) = 0;

 protected:
  ~FastHost() = default;
};

// The fast converter over a document that comes a part at a time: each
// call converts on from where the last one settled, and settles again at
// the last token it finished, so the caller keeps only the units after it.
// The same document as a whole gives the same stream, and whatever it
// declines there it declines here, at the latest once the text has ended.
class FastResume {
 public:
  enum class Step {
    More,       // settled: the units before `settled` are converted
    Converted,  // the text has ended, and the document is converted
    Declined,   // the engine must convert it: Reason() says why
  };

  FastResume(CodeWriter& writer, FastHost& host);
  ~FastResume();
  FastResume(const FastResume&) = delete;
  FastResume& operator=(const FastResume&) = delete;

  // `text` holds `length` units and a U+0000 after them: the units from
  // where the last call settled (the document's start at first) onward,
  // `dropped` units of the document before them, and nothing after them
  // when `last`. Converts from unit `from` of it, the last `settled`. On
  // More, nothing is kept that points into the text. Throws what the host
  // throws, and std::bad_alloc.
  Step Convert(const char16_t* text, std::size_t length, std::size_t from,
               std::uint64_t dropped, bool last, std::size_t& settled);
  FastDecline Reason() const;

 private:
  struct Converter;
  std::unique_ptr<Converter> Impl;
};

}  // namespace getcode
