#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace getcode::bytes {

// How a declaration's characters sit in the bytes: one byte each, or one
// UTF-16 unit each in either order. A declaration is read as ASCII: any
// other character only breaks its grammar.
enum class CharUnits { Single, Utf16Le, Utf16Be };

// What the bytes at the start of a file say of an XML declaration.
enum class Declaration {
  NeedMore,  // the start of one, without its "?>" yet
  Absent,    // the bytes do not start with "<?xml" and white space
  Whole,     // a declaration, up to its first "?>"
  Malformed  // one whose pseudo-attributes, up to and with the encoding
             // name, break XML's grammar: the name outside EncName, say
};

struct DeclarationScan {
  Declaration Found = Declaration::Absent;
  std::size_t End = 0;       // bytes up to and with "?>" (Whole, Malformed)
  std::size_t NameAt = 0;    // bytes before the encoding name's first
  std::size_t NameSize = 0;  // its characters; 0 when none is declared
};

// Reads the declaration at the start of `bytes`, however long, in one pass
// over it; it keeps nothing, so a reader given the bytes in pieces asks again
// with more of them after NeedMore. At the end of a file NeedMore means a
// declaration without its "?>", which declares nothing.
DeclarationScan ScanDeclaration(std::string_view bytes,
                                CharUnits units) noexcept;

// The encoding name of a Whole scan of the same bytes, one byte a character.
std::string DeclaredName(std::string_view bytes, CharUnits units,
                         const DeclarationScan& scan);

}  // namespace getcode::bytes
