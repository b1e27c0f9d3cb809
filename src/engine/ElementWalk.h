#pragma once

#include <expat.h>

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "NamespaceScope.h"
#include "writer/CodeWriter.h"

namespace getcode {

// Turns one document into its code stream in a single forward pass over the
// parser's events; no tree is built. What a full tree would tell about an
// element (is its only child one text node?) is kept per open element on a
// heap stack, so no nesting depth can exhaust the call stack.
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
  struct OpenElement {
    std::uint32_t Declarations = 0;  // namespace declarations it made
    bool HasChild = false;           // any child node that counts
    bool PreserveSpace = false;      // xml:space="preserve" in scope
  };

  // Returns whether the name has a prefix to check.
  bool WriteAttribute(const XML_Char* name, const XML_Char* value);
  void CheckPrefix(const XML_Char* name);
  [[noreturn]] void ThrowParseError(const char* reason);
  [[noreturn]] void ThrowEngineError();

  CodeWriter& Writer;
  XML_Parser Parser = nullptr;
  std::u16string Unaligned;  // an aligned copy of a text at an odd address
  const char16_t* TextOrigin = nullptr;  // the text read, as given
  const char16_t* TextStart = nullptr;   // the same after any BOM
  std::vector<OpenElement> Open;
  std::vector<XML_Char> Text;  // the run that may become an element's text
  bool TextIsBlank = true;
  NamespaceScope Namespaces;
  std::exception_ptr Failure;
};

}  // namespace getcode
