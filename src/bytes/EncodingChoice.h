#pragma once

#include <cstddef>
#include <string_view>

namespace getcode::bytes {

// An encoding's name as a document declares it, held in place: reading one
// never allocates. Longer names than a declaration can hold are cut.
struct EncodingName {
  static constexpr std::size_t Most = 512;
  char Chars[Most + 1] = {};  // zero-terminated, for the system's converters
  std::size_t Size = 0;

  std::string_view View() const { return {Chars, Size}; }
};

// How the bytes are read: the two forms decoded inside the library, or an
// encoding named by the declaration, which the system's converter reads.
enum class Form { Utf8, Utf16Le, Utf16Be, Named };

// Why the bytes name no encoding that can be read.
enum class ChoiceFault {
  None,
  MarkContradicted,   // a declaration names another encoding than the mark's
  Utf16Contradicted,  // UTF-16 without a mark declares another encoding
  Utf16Unmarked       // a declaration in single bytes names UTF-16
};

struct Choice {
  Form Reading = Form::Utf8;
  bool NamedByDeclaration = false;  // messages name it as it is spelled
  std::size_t Skip = 0;             // the byte-order mark's bytes
  ChoiceFault Fault = ChoiceFault::None;
  EncodingName Declared;  // for Form::Named and for the faults
};

// Reads the bytes as XML prescribes: a byte-order mark (UTF-8, UTF-16LE,
// UTF-16BE) decides, else UTF-16 shown by "<?" with zero bytes beside it,
// else the encoding the XML declaration names, else UTF-8. The declaration is
// read as ASCII: every byte, or every second one in UTF-16.
Choice ChooseEncoding(std::string_view bytes) noexcept;

// Whether a declared name is one of UTF-16's, in any case.
bool IsUtf16Name(std::string_view name) noexcept;

// The name messages give the encoding: as the declaration spells it when
// the declaration chose it, else "UTF-8", "UTF-16LE" or "UTF-16BE".
std::string_view NameOf(const Choice& choice) noexcept;

}  // namespace getcode::bytes
