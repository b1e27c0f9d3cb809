#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

namespace getcode::tools {

// The status both commands end with on a usage or I/O error.
constexpr int UsageOrIoStatus = 2;

// Reports a usage error as the commands do, "TOOL: MESSAGE" and where the
// options are, and gives the status to end with.
int ReportUsageError(const std::string& tool, const std::string& message);

// Parses the command line. Gives the status to end with now (after --help,
// --version or a usage error), or nothing to go on.
std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv,
                                    const std::string& tool);

}  // namespace getcode::tools
