#pragma once

#include <filesystem>
#include <vector>

namespace getcode::test {

// Every XML file of at most 4 MiB under `roots`, by default those the
// machine's packages installed under /usr/share, /usr/lib and /etc: real
// documents to hold the library to.
std::vector<std::filesystem::path> InstalledXmlFiles(
    const std::vector<std::filesystem::path>& roots = {"/usr/share", "/usr/lib",
                                                       "/etc"});

}  // namespace getcode::test
