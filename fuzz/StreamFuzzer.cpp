// A file's bytes converted as they come, cut into pieces the input chooses,
// against the same bytes converted whole: the same status, place, byte
// offset, report and stream. The same for the bytes read as UTF-16LE text
// against the text entry. Each by the parser alone and by the fast
// converter resuming across pieces. The first byte of the input picks the
// pieces' sizes; the rest is the file.
#include <boundary/Convert.h>
#include <boundary/ConvertBytes.h>
#include <stream/ByteStream.h>
#include <stream/UnitStream.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void Collect(void* context, const char16_t* units, std::size_t count) {
  static_cast<std::u16string*>(context)->append(units, count);
}

// Sizes from 1 to 64 and one large, cycling through a pattern the seed sets.
std::size_t PieceSize(std::uint8_t seed, std::size_t index) {
  std::uint8_t step = static_cast<std::uint8_t>(seed + 37 * index);
  return (step & 0xC0) == 0xC0 ? 4096 : 1 + (step & 0x3F);
}

void CheckBytes(std::uint8_t seed, std::string_view bytes, bool rereadable) {
  GetCodeResult whole{};
  whole.Size = sizeof whole;
  getcode::ConvertBytes(bytes.data(), bytes.size(), nullptr, 0, &whole);
  std::u16string written(whole.Needed, u'#');
  getcode::ConvertBytes(bytes.data(), bytes.size(), written.data(),
                        written.size(), &whole);

  std::u16string pieces;
  getcode::ByteStream stream(Collect, &pieces, rereadable);
  for (std::size_t at = 0, i = 0; at < bytes.size(); ++i) {
    std::size_t size = std::min(PieceSize(seed, i), bytes.size() - at);
    stream.Write(bytes.substr(at, size));
    at += size;
  }
  getcode::StreamOutcome outcome = stream.Finish();
  Check(outcome.Status == whole.Status);
  Check(outcome.EngineError == whole.EngineError);
  Check(outcome.Needed == whole.Needed);
  Check(outcome.Where.Line == whole.Location.Line);
  Check(outcome.Where.Column == whole.Location.Column);
  Check(outcome.Where.Offset == whole.Location.Offset);
  Check(outcome.ByteOffset == whole.ByteOffset);
  Check(whole.Status == GETCODE_CONVERTED ? pieces == written
                                          : outcome.Report.View() == written);
}

void CheckText(std::uint8_t seed, std::string_view bytes, bool rereadable) {
  std::u16string text(bytes.size() / 2, u'\0');
  std::memcpy(text.data(), bytes.data(), text.size() * 2);
  std::u16string terminated = text;  // the text entry stops at a U+0000
  getcode::Outcome whole =
      getcode::Convert(terminated.c_str(), nullptr, 0, getcode::Route::FastFirst);
  std::u16string written(whole.Needed, u'#');
  whole = getcode::Convert(terminated.c_str(), written.data(), written.size(),
                           getcode::Route::FastFirst);

  std::u16string pieces;
  getcode::UnitStream stream(Collect, &pieces, rereadable);
  for (std::size_t at = 0, i = 0; at < text.size(); ++i) {
    std::size_t size = std::min(PieceSize(seed, i), text.size() - at);
    stream.Write(std::u16string_view(text).substr(at, size));
    at += size;
  }
  getcode::StreamOutcome outcome = stream.Finish();
  Check(outcome.Status == whole.Status);
  Check(outcome.EngineError == whole.EngineError);
  Check(outcome.Needed == whole.Needed);
  Check(outcome.Where.Line == whole.Where.Line);
  Check(outcome.Where.Column == whole.Where.Column);
  Check(outcome.Where.Offset == whole.Where.Offset);
  Check(whole.Status == GETCODE_CONVERTED ? pieces == written
                                          : outcome.Report.View() == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (bool rereadable : {false, true}) {
    CheckBytes(data[0], bytes, rereadable);
    CheckText(data[0], bytes, rereadable);
  }
  return 0;
}
