/*
 * Results whose caller sets Size: Accepts requires every field up to Location. Fill writes only
 * the fields that lie wholly within Size, so a shorter struct gets just the fields it holds.
 */
#include "Result.h"

#include <cstddef>

namespace getcode {

bool Accepts(const GetCodeResult* Result) noexcept {
  return Result && GETCODE_COVERS(*Result, Location);
}

void Fill(GetCodeResult& Result, const Outcome& outcome) noexcept {
  if (GETCODE_COVERS(Result, Status)) Result.Status = outcome.Status;
  if (GETCODE_COVERS(Result, EngineError))
    Result.EngineError = outcome.EngineError;
  if (GETCODE_COVERS(Result, Needed)) Result.Needed = Narrowed(outcome.Needed);
  if (GETCODE_COVERS(Result, Location))
    Result.Location = LocationOf(outcome.Where);
  if (GETCODE_COVERS(Result, ByteOffset))
    Result.ByteOffset = Narrowed(outcome.ByteOffset);
}

bool ConvertWithResult(const char16_t* XmlText, char16_t* Buffer,
                       std::size_t Capacity, GetCodeResult* Result,
                       Route route) noexcept {
  // A result too short for Location fails before any conversion, so Buffer is left untouched.
  if (!Accepts(Result)) return false;
  Outcome outcome = Convert(XmlText, Buffer, Capacity, route);
  Fill(*Result, outcome);
  // The full outcome goes to Result, while the return value says only whether conversion
  // succeeded.
  return outcome.Status == GETCODE_CONVERTED;
}

}  // namespace getcode
