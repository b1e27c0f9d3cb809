#pragma once

#include <expat.h>
#include <getcode.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "model/DocumentModel.h"
#include "writer/CodeWriter.h"

namespace getcode {

struct Place;

// What a caller that hands the text over in pieces gives the walk: room in
// the output before each event's writes, and the place of a fault, as it no
// longer holds the whole text. Its fault carries no line: the host, which
// reads on past the fault, gives the report its line's start.
class PieceHost {
 public:
  // Room for at least `units` more units in the writer's area.
  virtual void Reserve(std::size_t units) = 0;
  // The column of unit `at` of the text fed (after any U+FEFF) and its
  // offset from the text's start.
  virtual void Locate(std::uint64_t at, Place& place) = 0;

 protected:
  ~PieceHost() = default;
};

// Feeds the document model from the engine's events in a single forward
// pass; no tree is built. The engine hands character data over in pieces, so
// the walk holds an element's text until the element ends and its length is
// known.
class ElementWalk {
 public:
  // The engine is given the text in chunks of this many units: it takes an
  // int length, and bounded pieces keep its input buffer small.
  static constexpr std::size_t ChunkUnits = 32 * 1024;

  explicit ElementWalk(CodeWriter& writer);
  ~ElementWalk();
  ElementWalk(const ElementWalk&) = delete;
  ElementWalk& operator=(const ElementWalk&) = delete;

  // Writes the stream of the zero-terminated text. Throws ParseError for a
  // document that is not well formed and std::bad_alloc when memory runs out.
  void Run(const char16_t* XmlText);

  // The same over a text given in pieces, in the chunks Run gives the
  // engine (its limits count what it was given, so equal chunks give equal
  // answers); `last` ends the text. The host reserves room and places faults.
  void Feed(const char16_t* units, std::size_t count, bool last,
            PieceHost& host);

  // Units of the text fed before the first the engine has not yet settled:
  // no fault is placed before it.
  std::uint64_t Settled() const noexcept;

  // The event handlers; public only so the parser's C callbacks reach them.
  void WriteElementStart(const XML_Char* name, const XML_Char** attributes);
  void WriteElementEnd();
  void AddText(const XML_Char* text, int length);
  void AddChildNode() noexcept;

  // Parks a failure raised inside a handler: it must not unwind through the
  // parser, so the parse is stopped and the failure rethrown after it.
  void Fail(std::exception_ptr failure) noexcept;
  bool Failed() const noexcept { return static_cast<bool>(Failure); }

  // The report for a stream that reached the writer's limit, where it did.
  [[noreturn]] void ThrowOutputLimitError();

 private:
  [[noreturn]] void ThrowParseError(GetCodeStatus status, int code,
                                    const char* reason);
  [[noreturn]] void ThrowEngineError();
  void Open();
  void Parse(const char16_t* units, std::size_t count, bool last);

  CodeWriter& Writer;
  XML_Parser Parser = nullptr;
  std::u16string Unaligned;  // an aligned copy of a text at an odd address
  const char16_t* TextOrigin = nullptr;  // the text read, as given
  const char16_t* TextStart = nullptr;   // the same after any BOM
  PieceHost* Host = nullptr;             // set when the text comes in pieces
  DocumentModel<NothingKept> Model;
  std::vector<XML_Char> Text;  // the run that may become an element's text
  bool TextIsBlank = true;
  std::exception_ptr Failure;
};

}  // namespace getcode
