#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "DeclarationScan.h"

namespace getcode::bytes {

// How the bytes are read: the two forms decoded inside the library, or an
// encoding named by the declaration, which the system's converter reads.
enum class Form { Utf8, Utf16Le, Utf16Be, Named };

// Why the bytes name no encoding that can be read.
enum class ChoiceFault {
  None,
  MarkContradicted,   // a declaration names another encoding than the mark's
  Utf16Contradicted,  // UTF-16 without a mark declares another encoding
  WideUnmarked        // a declaration in single bytes names one of the
                      // encodings of 16 or 32 bits
};

struct Choice {
  Form Reading = Form::Utf8;
  bool NamedByDeclaration = false;  // messages name it as it is spelled
  std::size_t Skip = 0;             // the byte-order mark's bytes
  ChoiceFault Fault = ChoiceFault::None;
  std::string Declared;  // an EncName, for Form::Named and for the faults
  // A declaration XML's grammar refuses chooses nothing, and is a fault of
  // the document that comes before any bytes after it that do not decode:
  // its bytes from the file's first, "?>" included; 0 for any other file.
  std::size_t MalformedEnd = 0;
};

// Reads the bytes as XML prescribes: a byte-order mark (UTF-8, UTF-16LE,
// UTF-16BE) decides, else UTF-16 shown by "<?" with zero bytes beside it,
// else the encoding the XML declaration names, else UTF-8. The declaration is
// read as ASCII, up to its "?>" however long it is. Throws std::bad_alloc
// only.
Choice ChooseEncoding(std::string_view bytes);

// How a file's first bytes read its declaration: after a byte-order mark
// (Skip, its bytes) in the mark's units, or in UTF-16 where "<?" shows it,
// else in single bytes. Undecided while the bytes are a proper start of a
// mark or of UTF-16's "<?": more of them may choose otherwise.
struct Opening {
  bool Undecided = false;
  std::size_t Skip = 0;
  CharUnits Units = CharUnits::Single;
};
Opening OpeningOf(std::string_view bytes) noexcept;

// Whether a declared name is one of UTF-16's, in any case.
bool IsUtf16Name(std::string_view name) noexcept;

// The name messages give the encoding: as the declaration spells it when
// the declaration chose it, else "UTF-8", "UTF-16LE" or "UTF-16BE".
std::string_view NameOf(const Choice& choice) noexcept;

}  // namespace getcode::bytes
