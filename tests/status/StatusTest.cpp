// The table of statuses through the library's exported entry points (or, in
// the engine-only twin, through the engine walk alone).
#include <gtest/gtest.h>

#include "status/StatusTable.h"

namespace {

const StatusEntries Library = {GetCode, GetCodeEx, GetCodeLocated,
                               GetCodeWithResult, GetCodeReason};

void Fail(const char* what, const char* detail) {
  ADD_FAILURE() << what << ": " << detail;
}

TEST(Status, OneDocumentForEachStatus) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < StatusCaseCount; ++i) {
    // Exhausted memory is reached where allocations can be failed.
    if (StatusCases[i].NeedsNoMemory) continue;
    SCOPED_TRACE(StatusCases[i].What);
    CheckStatusCase(&Library, &StatusCases[i], Fail);
    ++run;
  }
  EXPECT_GE(run, 5u);
}

TEST(Status, ResultSizeDecidesWhatIsFilled) {
  CheckResultSizes(&Library, Fail);
}

TEST(Status, ReasonsOfEveryStatus) { CheckReasons(&Library, Fail); }

}  // namespace
