#pragma once

#include <filesystem>
#include <vector>

#include "CatalogueEntry.h"

namespace conformance {

// Every TEST of the catalogue file xmlconf (the suite's xmlconf.xml) and of
// the collection catalogues it includes as external entities, in document
// order. Paths are relative to xmlconf's folder. Throws std::runtime_error
// when a catalogue cannot be read or parsed.
std::vector<CatalogueEntry> ReadCatalogue(const std::filesystem::path& xmlconf);

}  // namespace conformance
