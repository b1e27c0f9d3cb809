#pragma once

#include <filesystem>
#include <vector>

namespace getcode::test {

// Every XML file of at most 4 MiB that the machine's packages installed
// under /usr/share, /usr/lib and /etc: real documents to hold the library to.
std::vector<std::filesystem::path> InstalledXmlFiles();

}  // namespace getcode::test
