#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "Conversion.h"

namespace xml2code {

struct BatchOptions {
  std::filesystem::path OutDir;
  unsigned Jobs = 1;
  OutputForm Form = OutputForm::Text;
  bool ShowProgress = false;  // a live line on standard error
};

// Where a file's output goes: its path below OutDir (root and leading ".."
// dropped) with ".code" appended, so equal names in different folders never
// meet.
std::filesystem::path OutputPathFor(const std::filesystem::path& outDir,
                                    const std::string& input);

// Converts every file into OutDir in parallel. Each output is written to a
// temporary file beside it and renamed into place; a failing file never stops
// the others. Reports failures and a summary on standard error; returns the
// worst status.
Status RunBatch(const std::vector<std::string>& files,
                const BatchOptions& options);

}  // namespace xml2code
