// Lists the tests of the conformance suite's catalogues for the runner.
//   conformance_catalogue SUITE/xmlconf/xmlconf.xml OUT.tsv
#include <exception>
#include <fstream>
#include <iostream>

#include "CatalogueFile.h"
#include "CatalogueWalk.h"

// Exits with 2 on wrong arguments, 1 when reading the catalogues or writing the list fails, and 0
// otherwise.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: " << argv[0] << " XMLCONF.xml OUT.tsv\n";
    return 2;
  }
  try {
    auto entries = conformance::ReadCatalogue(argv[1]);
    std::ofstream out(argv[2]);
    conformance::WriteCatalogueFile(out, entries);
    // Closing flushes the file first, so a failed write shows in the stream state checked next.
    out.close();
    if (!out) throw std::runtime_error(std::string(argv[2]) + ": cannot write");
    std::cout << entries.size() << " tests listed in " << argv[2] << '\n';
  } catch (const std::exception& error) {
    std::cerr << argv[0] << ": " << error.what() << '\n';
    return 1;
  }
  return 0;
}
