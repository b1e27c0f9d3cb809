// The two output limits reach the host as one status told apart by its code,
// and by the reason: the walk is run on a writer that starts where each
// limit is already reached, which no real document could get to.
#include <boundary/FailureGuard.h>
#include <boundary/Result.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace getcode::test {
namespace {

TEST(OutputLimitStatus, EachLimitHasItsCodeAndReason) {
  const struct {
    const char* What;
    std::size_t Start;  // units counted before the document's first
    int Limit;
    const char* Reason;
  } cases[] = {
      {"past the amplification bound", GETCODE_OUTPUT_THRESHOLD,
       GETCODE_LIMIT_AMPLIFICATION, "code stream amplification limit exceeded"},
      {"past what size_t counts", SIZE_MAX, GETCODE_LIMIT_LENGTH,
       "code stream too long"},
  };
  for (const auto& c : cases) {
    CodeWriter writer = CodeWriter::StartingAt(c.Start);
    Outcome failure;
    EXPECT_FALSE(WriteGuarded(u"<a>\n<b/></a>", writer, failure)) << c.What;
    EXPECT_EQ(failure.Status, GETCODE_OUTPUT_LIMIT) << c.What;
    EXPECT_EQ(failure.EngineError, c.Limit) << c.What;
    EXPECT_EQ(failure.Where.Line, 1u) << c.What;
    // The report, measured: its length tells its reason apart.
    EXPECT_EQ(writer.WritePos(),
              std::string("Error:").size() + std::string(c.Reason).size() +
                  std::string("\r\nLine: 1\r\n<a>").size() + 1)
        << c.What;
    GetCodeResult result{};
    result.Size = sizeof result;
    result.Status = failure.Status;
    result.EngineError = failure.EngineError;
    EXPECT_STREQ(ReasonOf(&result), c.Reason) << c.What;
  }
}

}  // namespace
}  // namespace getcode::test
