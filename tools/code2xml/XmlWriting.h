#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace code2xml {

// A stream that is broken, or that no document gives, with the unit offset
// of the record at fault (or the reader's offset of the fault).
class StreamProblem : public std::runtime_error {
 public:
  StreamProblem(std::size_t offset, const std::string& message,
                bool ambiguous = false)
      : std::runtime_error(message), Offset(offset), Ambiguous(ambiguous) {}
  std::size_t Offset;
  bool Ambiguous;
};

struct WriteOptions {
  bool Indent = false;  // each child element on a line of its own
};

// An XML document that converts back to exactly `stream`, ending with a line
// end. Text and attribute values are escaped so that the parser gives back
// their very units: &, <, > always, CR as &#13;, and tab and LF in attribute
// values as &#9; and &#10;. Elements without content are written <name/>.
// Indenting puts white space only beside child elements, which the stream
// never holds.
//
// Throws StreamProblem for a broken stream, and for one that no document
// the library accepts gives: a name its parser does not take as a name, a
// prefix no xmlns:prefix in scope binds, an attribute twice in one element,
// a character XML cannot hold, an empty text, or text of white space only
// outside xml:space="preserve" (the library drops such text). Names in its
// message are escaped and cut short (QuotedName).
std::u16string ToXml(std::u16string_view stream, const WriteOptions& options);

// UTF-16 to UTF-8; the units must pair their surrogates (ToXml's output
// does).
std::string ToUtf8(std::u16string_view units);

// Strict UTF-8 to UTF-16; throws InvalidUtf8 at the first bad byte.
class InvalidUtf8 : public std::runtime_error {
 public:
  InvalidUtf8(const std::string& message, std::size_t byteOffset)
      : std::runtime_error(message), ByteOffset(byteOffset) {}
  std::size_t ByteOffset;
};
std::u16string FromUtf8(std::string_view bytes);

}  // namespace code2xml
