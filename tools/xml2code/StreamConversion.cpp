#include "StreamConversion.h"

#include <getcode.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>

#include "FaultReport.h"
#include "FaultWindow.h"
#include "OutputError.h"
#include "PieceWriter.h"
#include "RereadableInput.h"
#include "boundary/ReportLines.h"

namespace xml2code {
namespace {

constexpr std::size_t ReadBytes = std::size_t{1} << 18;
// Every report fits this but one naming a declared encoding of a long name,
// which is asked for again in the room it needs, up to a bound.
constexpr std::size_t ReportUnits = 512;
constexpr std::uint64_t MostReportUnits = std::uint64_t{1} << 20;

// What the library's callbacks reach. They must not throw through the
// library: a fault of the output is kept, and passed on once the call that
// met it has returned.
struct StreamRun {
  PieceWriter Writer;
  ProgressLine Line;
  std::exception_ptr Fault;

  void PassOnFault() const {
    if (Fault) std::rethrow_exception(Fault);
  }
};

void GETCODE_CALL OnPiece(void* context, const char16_t* units,
                          std::size_t count) {
  auto& run = *static_cast<StreamRun*>(context);
  if (run.Fault) return;
  try {
    run.Writer.Take({units, count});
  } catch (...) {
    run.Fault = std::current_exception();
  }
}

int GETCODE_CALL OnProgress(void* context, const GetCodeProgress* progress) {
  auto& run = *static_cast<StreamRun*>(context);
  if (run.Fault) return 1;  // nothing more can be written: stop converting
  run.Line.Update(progress->Read);
  return 0;
}

using StreamHandle = std::unique_ptr<GetCodeStream, void (*)(GetCodeStream*)>;

void FreeStream(GetCodeStream* stream) { GetCodeStreamFree(stream); }

// Feeds the input from where it stands to its end. GETCODE_CONVERTED, or
// what stopped it: GETCODE_FEED_AGAIN (the rest of that write is not taken),
// GETCODE_CANCELLED or GETCODE_OUT_OF_MEMORY.
int FeedAll(GetCodeStream* stream, RereadableInput& input, char* bytes,
            const StreamRun& run) {
  for (;;) {
    std::size_t count = input.Read(bytes, ReadBytes);
    if (count == 0) return GETCODE_CONVERTED;
    int status = GetCodeStreamWrite(stream, bytes, count);
    run.PassOnFault();
    if (status != GETCODE_CONVERTED) return status;
  }
}

// The whole input through the stream, read a second time if the stream asks
// (it asks at most once); the outcome, and on failure its report.
GetCodeStreamResult Convert(GetCodeStream* stream, RereadableInput& input,
                            StreamRun& run, std::u16string& report) {
  std::unique_ptr<char[]> bytes(new char[ReadBytes]);
  bool readAgain = false;
  auto again = [&] {
    if (readAgain)
      throw std::runtime_error("the library asked for the input a third time");
    readAgain = true;
    input.Rewind();
    run.Line.Restart();
  };
  for (;;) {
    if (FeedAll(stream, input, bytes.get(), run) == GETCODE_FEED_AGAIN) {
      again();
      continue;
    }
    GetCodeStreamResult result{};
    result.Size = sizeof result;
    report.assign(ReportUnits, u'\0');
    bool converted =
        GetCodeStreamFinish(stream, report.data(), report.size(), &result);
    run.PassOnFault();
    if (result.Status == GETCODE_FEED_AGAIN) {
      again();
      continue;
    }
    if (!converted && result.Needed > report.size() &&
        result.Needed <= MostReportUnits) {
      report.assign(static_cast<std::size_t>(result.Needed), u'\0');
      GetCodeStreamFinish(stream, report.data(), report.size(), &result);
    }
    report.resize(std::min(report.find(u'\0'), report.size()));
    return result;
  }
}

// FILE:LINE:COLUMN: REASON and the line around the fault, or FILE: REASON.
std::string DescribeFailure(const std::string& name,
                            const GetCodeStreamResult& outcome,
                            const std::u16string& report,
                            RereadableInput& input) {
  if (getcode::IsDecodingStatus(outcome.Status))
    return FormatDecodingFailure(name, report, outcome.ByteOffset);
  GetCodeResult result{};
  result.Size = sizeof result;
  result.Status = outcome.Status;
  result.EngineError = outcome.EngineError;
  std::string reason = GetCodeReason(&result);
  if (outcome.Line == 0) return name + ": " + reason + "\n";
  FaultWindow window = DecodeAround(input, outcome.Offset, outcome.Column);
  return name + ":" + std::to_string(outcome.Line) + ":" +
         std::to_string(outcome.Column) + ": " + reason + "\n" +
         PointAt(window.Text, window.Where);
}

}  // namespace

FileOutcome ConvertStreaming(const std::string& path, bool utf16,
                             const Sink& write, ProgressMode progress) {
  FileOutcome outcome;
  std::string name = DisplayName(path);
  try {
    RereadableInput input(path);
    StreamRun run{PieceWriter(utf16, write),
                  ProgressLine(progress, name, input.Total()), nullptr};
    GetCodeStreamOptions options{};
    options.Size = sizeof options;
    options.Input = GETCODE_INPUT_BYTES;
    options.Piece = OnPiece;
    options.Progress = OnProgress;
    options.Context = &run;
    options.Total = input.Total();
    options.Rereadable = 1;
    StreamHandle stream(GetCodeStreamCreate(&options), FreeStream);
    if (!stream) throw std::bad_alloc();
    std::u16string report;
    GetCodeStreamResult result = Convert(stream.get(), input, run, report);
    stream.reset();
    outcome.BytesRead = result.Read;
    run.Line.Update(result.Read);
    if (result.Status == GETCODE_CONVERTED) {
      run.Writer.Finish();
    } else {
      outcome.Result = Failed;
      outcome.Message = DescribeFailure(name, result, report, input);
    }
    outcome.BytesWritten = run.Writer.BytesWritten();
    run.Line.Clear();  // before the caller reports
  } catch (const getcode::tools::OutputError&) {
    throw;
  } catch (...) {
    TellFailure(name, outcome);
  }
  return outcome;
}

}  // namespace xml2code
