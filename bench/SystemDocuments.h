#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace getcode::bench {

// One XML file as the library is given it: its bytes decoded to UTF-16.
struct DocumentFile {
  std::filesystem::path Path;
  std::uintmax_t Bytes = 0;  // of the file as stored
  std::u16string Xml;        // without a byte-order mark
};

// A file left out because its bytes could not be decoded, and why.
struct UndecodedFile {
  std::filesystem::path Path;
  std::string Why;
};

struct DocumentFiles {
  std::vector<DocumentFile> Documents;
  std::vector<UndecodedFile> Undecoded;
};

// Every regular file ending in .xml of at most 4 MiB under the roots, found
// as the tests find the installed documents, decoded as XML prescribes.
DocumentFiles LoadInstalledDocuments(
    const std::vector<std::filesystem::path>& roots);

// The well-formed documents (valid or invalid) of the W3C conformance suite
// that need no external entity, from the folder where the tests unpack it
// and list its tests (suite/xmlconf and tests.tsv). Throws
// std::runtime_error when the list is not there.
DocumentFiles LoadSuiteDocuments(const std::filesystem::path& folder);

}  // namespace getcode::bench
