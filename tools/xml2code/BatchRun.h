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
  bool ShowSummary = true;    // a last line on standard error
};

// Where a file's output goes: its path below OutDir (root and leading ".."
// dropped) with ".code" appended, so equal names in different folders never
// meet.
std::filesystem::path OutputPathFor(const std::filesystem::path& outDir,
                                    const std::string& input);

// Converts every file into OutDir in parallel. Before anything is converted,
// refuses a run whose outputs would meet: two inputs with one output (x.xml
// and ../x.xml), an output that another would need as a folder, an output
// that is one of the inputs. Each output is written to a temporary file
// beside it and renamed into place; a file that fails has its output of an
// earlier run removed, so every output present is this run's. A failing
// file never stops the others. Reports failures, and unless told not to, a
// summary on standard error; returns the worst status.
Status RunBatch(const std::vector<std::string>& files,
                const BatchOptions& options);

}  // namespace xml2code
