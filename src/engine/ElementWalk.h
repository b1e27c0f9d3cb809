#pragma once

#include <expat.h>
#include <getcode.h>

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "model/DocumentModel.h"
#include "writer/CodeWriter.h"

namespace getcode {

// Feeds the document model from the engine's events in a single forward
// pass; no tree is built. The engine hands character data over in pieces, so
// the walk holds an element's text until the element ends and its length is
// known.
class ElementWalk {
 public:
  explicit ElementWalk(CodeWriter& writer);
  ~ElementWalk();
  ElementWalk(const ElementWalk&) = delete;
  ElementWalk& operator=(const ElementWalk&) = delete;

  // Writes the stream of the zero-terminated text. Throws ParseError for a
  // document that is not well formed and std::bad_alloc when memory runs out.
  void Run(const char16_t* XmlText);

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

  CodeWriter& Writer;
  XML_Parser Parser = nullptr;
  std::u16string Unaligned;  // an aligned copy of a text at an odd address
  const char16_t* TextOrigin = nullptr;  // the text read, as given
  const char16_t* TextStart = nullptr;   // the same after any BOM
  DocumentModel<NothingKept> Model;
  std::vector<XML_Char> Text;  // the run that may become an element's text
  bool TextIsBlank = true;
  std::exception_ptr Failure;
};

}  // namespace getcode
