/*
 * Recursively collects, under each root in turn, the paths of regular files with the extension
 * .xml of at most 4 MiB. Filesystem errors are taken through error codes instead of exceptions: an
 * error while walking ends that root's walk, and an error about one entry excludes only that
 * entry.
 */
#include "InstalledDocuments.h"

#include <cstdint>
#include <system_error>

namespace getcode::test {

std::vector<std::filesystem::path> InstalledXmlFiles(
    const std::vector<std::filesystem::path>& roots) {
  namespace fs = std::filesystem;
  // 4 << 20 is 4 194 304 bytes, 4 MiB.
  constexpr std::uintmax_t MaxBytes = 4 << 20;
  std::vector<fs::path> files;
  for (const fs::path& root : roots) {
    std::error_code error;
    // A root that is missing or unreadable sets error, so the loop below adds nothing for it.
    fs::recursive_directory_iterator walk(
        root, fs::directory_options::skip_permission_denied, error);
    for (; !error && walk != fs::recursive_directory_iterator();
         walk.increment(error)) {
      const fs::directory_entry& entry = *walk;
      std::error_code ignored;
      // With an error code, is_regular_file reports false and file_size returns the largest
      // uintmax_t, so an entry that cannot be checked is never added.
      if (entry.path().extension() == ".xml" &&
          entry.is_regular_file(ignored) &&
          entry.file_size(ignored) <= MaxBytes)
        files.push_back(entry.path());
    }
  }
  return files;
}

}  // namespace getcode::test
