#pragma once

#include <filesystem>
#include <string>

namespace conformance {

enum class Result {
  Accepted,  // a stream the reader accepts
  Rejected,  // an error report, or bytes the decoding refuses
  Faulty,    // output that is neither: a library fault whatever the test
};

struct Outcome {
  Result What;
  std::string Detail;  // the report or the fault, readable
};

// Runs one test file as the converter would: its bytes decoded as XML
// prescribes, then measured and converted into an area of exactly the
// measured size, then the stream read back. Throws std::runtime_error when
// the file cannot be read.
Outcome RunTrial(const std::filesystem::path& file);

}  // namespace conformance
