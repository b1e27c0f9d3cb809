#pragma once

#include <filesystem>
#include <iosfwd>
#include <vector>

#include "CatalogueEntry.h"

namespace conformance {

// The list of tests as tab-separated lines, one test a line after a header:
// how the catalogue reader hands the catalogues to the runner, which must not
// load a second expat beside the library's.
void WriteCatalogueFile(std::ostream& out,
                        const std::vector<CatalogueEntry>& entries);

// Throws std::runtime_error when the file is not such a list.
std::vector<CatalogueEntry> ReadCatalogueFile(
    const std::filesystem::path& file);

}  // namespace conformance
