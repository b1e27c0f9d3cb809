#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace getcode::bench {

// A document as the library is given it, with a name for the table.
struct NamedDocument {
  std::string Name;
  std::u16string Xml;
};

// Every regular file ending in .xml in the folder, by name, decoded as the
// bytes entry decodes it (byte-order mark, else the declared encoding, else
// UTF-8). Throws std::runtime_error for a file it cannot read or decode.
std::vector<NamedDocument> ReadDocuments(const std::filesystem::path& folder);

// Internal subsets of 16,384 names of 205 units that share their first 200,
// referred to 100,000 times at random (fixed seed): entity references in
// text, in attribute values, and element types with an ATTLIST default.
// Ordered name tables compare the whole shared part at every step; a
// salted hash does not care.
std::vector<NamedDocument> MakePrefixDocuments();

}  // namespace getcode::bench
