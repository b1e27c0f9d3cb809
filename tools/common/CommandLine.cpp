/*
 * Gives both commands the same command-line handling. ParseCommandLine runs CLI11's parse and
 * turns each ParseError into a status to end with: help and version go through app.exit, and every
 * other error goes through ReportUsageError. ReportUsageError prints two lines to standard error
 * and always returns 2.
 */
#include "CommandLine.h"

#include <cstdio>
#include <vector>

namespace getcode::tools {

int ReportUsageError(const std::string& tool, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n%s: see %s --help for the options\n",
               tool.c_str(), message.c_str(), tool.c_str(), tool.c_str());
  return UsageOrIoStatus;
}

std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv,
                                    const std::string& tool) {
  try {
    app.parse(argc, argv);
    return std::nullopt;
  } catch (const CLI::ParseError& error) {
    // CLI11 uses exit code 0 for --help and --version, which are not errors.
    if (error.get_exit_code() == 0) return app.exit(error);  // help, version
    // An unknown option explains the rest (a missing FILE, say): named first.
    if (std::vector<std::string> unknown = app.remaining(); !unknown.empty())
      return ReportUsageError(tool, "unknown option " + unknown.front());
    return ReportUsageError(tool, error.what());
  }
}

}  // namespace getcode::tools
