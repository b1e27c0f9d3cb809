/*
 * Writes catalogue entries as a header line and one tab-separated line per entry, and reads such a
 * file back. The writer, the reader and the header all walk the same Columns table of member
 * pointers, so field order agrees everywhere; adding a field means changing Header and Columns
 * together. The writer refuses a field with a tab or line end, since it would shift or split the
 * columns on reading.
 */
#include "CatalogueFile.h"

#include <array>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>

namespace conformance {
namespace {

constexpr const char* Header =
    "id\ttype\tentities\trecommendation\tversion\tedition\tnamespace\tpath";

// The columns, in the header's order.
constexpr std::array<std::string CatalogueEntry::*, 8> Columns = {
    &CatalogueEntry::Id,        &CatalogueEntry::Type,
    &CatalogueEntry::Entities,  &CatalogueEntry::Recommendation,
    &CatalogueEntry::Version,   &CatalogueEntry::Edition,
    &CatalogueEntry::Namespace, &CatalogueEntry::Path};

}  // namespace

void WriteCatalogueFile(std::ostream& out,
                        const std::vector<CatalogueEntry>& entries) {
  out << Header << '\n';
  for (const CatalogueEntry& entry : entries) {
    const char* separator = "";
    for (auto column : Columns) {
      const std::string& field = entry.*column;
      if (field.find_first_of("\t\n\r") != std::string::npos)
        throw std::runtime_error("test " + entry.Id +
                                 ": attribute holds a tab or line end");
      out << separator << field;
      separator = "\t";
    }
    out << '\n';
  }
}

std::vector<CatalogueEntry> ReadCatalogueFile(
    const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line) || line != Header)
    throw std::runtime_error(file.string() + ": not a list of tests");
  std::vector<CatalogueEntry> entries;
  while (std::getline(in, line)) {
    CatalogueEntry entry;
    std::size_t at = 0;
    for (auto column : Columns) {
      // Eight fields take seven tabs. For "a\tb", at reaches 4 past a 3-unit line, so the third
      // column throws.
      if (at > line.size())
        throw std::runtime_error(file.string() + ": short line: " + line);
      std::size_t tab = line.find('\t', at);
      if (tab == std::string::npos) tab = line.size();
      entry.*column = line.substr(at, tab - at);
      at = tab + 1;
    }
    // After an eighth field ending at the line's end, at is one past it; anything less means a tab
    // was left and a ninth field follows.
    if (at <= line.size())
      throw std::runtime_error(file.string() + ": long line: " + line);
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace conformance
