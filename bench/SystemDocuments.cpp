/*
 * Loads XML files from disk for the benchmarks, each decoded to UTF-16 as a DocumentFile.
 * LoadInstalledDocuments takes the files that test::InstalledXmlFiles finds under the roots, and
 * LoadSuiteDocuments takes the conformance catalogue's entries. Both pass each path to Load, which
 * appends the file to Documents, or to Undecoded with a reason, so one bad file never stops the
 * rest.
 */
#include "SystemDocuments.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "CatalogueFile.h"
#include "FileDecoding.h"
#include "InstalledDocuments.h"

namespace getcode::bench {
namespace {

void Load(const std::filesystem::path& path, std::uintmax_t bytes,
          DocumentFiles& files) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    files.Undecoded.push_back({path, "cannot be opened"});
    return;
  }
  // The whole file is read as raw bytes, and DecodeXmlFile then works out their encoding.
  std::string raw{std::istreambuf_iterator<char>(in), {}};
  try {
    files.Documents.push_back(
        {path, bytes, xml2code::DecodeXmlFile(raw).Units});
  } catch (const std::exception& error) {
    // A decoding failure is kept as the exception's message.
    files.Undecoded.push_back({path, error.what()});
  }
}

}  // namespace

DocumentFiles LoadInstalledDocuments(
    const std::vector<std::filesystem::path>& roots) {
  DocumentFiles files;
  for (const std::filesystem::path& path : test::InstalledXmlFiles(roots)) {
    std::error_code ignored;
    // If the size cannot be read, file_size returns uintmax_t(-1) and the file is still loaded.
    Load(path, std::filesystem::file_size(path, ignored), files);
  }
  return files;
}

DocumentFiles LoadSuiteDocuments(const std::filesystem::path& folder) {
  const std::filesystem::path list = folder / "tests.tsv";
  const std::filesystem::path top = folder / "suite" / "xmlconf";
  if (!std::filesystem::is_regular_file(list))
    throw std::runtime_error(
        list.string() +
        " not found: `ctest --preset release -R conformance.list_tests` "
        "unpacks the suite and lists its tests there");
  DocumentFiles files;
  for (const conformance::CatalogueEntry& entry :
       conformance::ReadCatalogueFile(list)) {
    // Invalid documents are well formed: only their validity is in question.
    if ((entry.Type != "valid" && entry.Type != "invalid") ||
        entry.Entities != "none")
      continue;
    std::error_code error;
    std::uintmax_t bytes = std::filesystem::file_size(top / entry.Path, error);
    // Here, unlike the installed files, a size that cannot be read leaves the file out.
    if (error)
      files.Undecoded.push_back({top / entry.Path, error.message()});
    else
      Load(top / entry.Path, bytes, files);
  }
  return files;
}

}  // namespace getcode::bench
