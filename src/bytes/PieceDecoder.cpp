#include "PieceDecoder.h"

#include <algorithm>
#include <new>

#include "DeclarationScan.h"
#include "SystemDecoder.h"
#include "Utf16Decoder.h"
#include "Utf8Decoder.h"

namespace getcode::bytes {
namespace {

bool IsHigh(char16_t unit) { return (unit & 0xFC00) == 0xD800; }
bool IsLow(char16_t unit) { return (unit & 0xFC00) == 0xDC00; }

// The chars "<?xml" and the white space after it: a declaration scan of at
// least these that needs more has found no "?>".
constexpr std::size_t OpenChars = 6;

// Whether a "?>" starts at a char from `from` on, among `chars` chars.
bool HasClose(std::string_view text, CharUnits units, std::size_t from,
              std::size_t chars) {
  if (units == CharUnits::Single)
    return text.find("?>", from) != std::string_view::npos;
  std::size_t low = units == CharUnits::Utf16Be ? 1 : 0;
  auto is = [&](std::size_t at, char c) {
    return text[2 * at + low] == c && text[2 * at + 1 - low] == '\0';
  };
  for (std::size_t at = from; at + 1 < chars; ++at)
    if (is(at, '?') && is(at + 1, '>')) return true;
  return false;
}

std::size_t Sum(std::size_t a, std::size_t b) {
  if (a > SIZE_MAX - b) throw std::bad_alloc();
  return a + b;
}

}  // namespace

PieceDecoder::PieceDecoder() = default;
PieceDecoder::~PieceDecoder() = default;

std::u16string_view PieceDecoder::Feed(std::string_view piece, bool last) {
  KeepFresh();
  Used = 0;
  if (Phase == Stage::Ended) return {};
  std::uint64_t first = Received;
  Received += piece.size();
  switch (Phase) {
    case Stage::Choosing: {
      std::string_view start = piece;
      if (!Held.empty()) {
        if (piece.size() > Held.max_size() - Held.size())
          throw std::bad_alloc();
        Held.append(piece);
        start = Held;
      }
      if (!last && !ChoiceReady(start)) {
        if (Held.empty()) Held.assign(piece);
        break;
      }
      Begin(start, last);
      Held = std::string();
      break;
    }
    case Stage::Decoding:
      DecodeInput(piece, first, last);
      break;
    case Stage::SeekingZero: {
      std::size_t zero = piece.find('\0');
      if (zero != std::string_view::npos)
        Finish(Fault::Nul, first + zero);
      else if (last)
        Finish(Fault::Nul, NulByte);
      break;
    }
    case Stage::Ended:
      break;
  }
  return {Out.data(), Used};
}

// Whether the file's first bytes decide the choice as the whole file would:
// none of the openings can still come, and the declaration, if one starts,
// is read to its "?>".
bool PieceDecoder::ChoiceReady(std::string_view start) {
  const Opening opening = OpeningOf(start);
  if (opening.Undecided) return false;
  const CharUnits units = opening.Units;
  std::string_view text = start.substr(opening.Skip);
  std::size_t chars = units == CharUnits::Single ? text.size() : text.size() / 2;
  // Scanned again only when a "?>" may have come: a long declaration given
  // a byte at a time is read once, not once a byte.
  if (CloseSearched > 0) {
    bool found = HasClose(text, units, CloseSearched - 1, chars);
    CloseSearched = chars;
    if (!found) return false;
  }
  if (ScanDeclaration(text, units).Found != Declaration::NeedMore) return true;
  if (chars >= OpenChars) CloseSearched = chars;
  return false;
}

void PieceDecoder::Begin(std::string_view start, bool last) {
  Chosen = ChooseEncoding(start);
  BaseByte = CharEnd = EndByte = CursorByte = Chosen.Skip;
  if (Chosen.Fault != ChoiceFault::None) {
    Phase = Stage::Ended;
    return;
  }
  if (Chosen.Reading == Form::Named) {
    Reader = std::make_unique<NamedReader>(Chosen.Declared);
    if (!Reader->Opened()) {
      Reader.reset();
      UnknownEncoding = true;
      EndByte = 0;  // the whole decoder's converter, unopened, counts none
      Phase = Stage::Ended;
      return;
    }
  }
  Phase = Stage::Decoding;
  DecodeInput(start.substr(Chosen.Skip), Chosen.Skip, last);
}

// Decodes `input`, whose first byte is the file's `first`, after the bytes
// held from the piece before: those go first with as many of the input's as
// complete their character, and the rest is decoded where it lies.
void PieceDecoder::DecodeInput(std::string_view input, std::uint64_t first,
                               bool last) {
  if (Reader && !ZeroSeen) {
    std::size_t zero = input.find('\0');
    if (zero != std::string_view::npos) {
      ZeroSeen = true;
      FirstZero = first + zero;
    }
  }
  std::size_t taken = 0;
  Run run;
  while (!Pending.empty()) {
    std::size_t more =
        std::min(input.size() - taken, std::max<std::size_t>(16, Pending.size()));
    Pending.append(input.substr(taken, more));
    taken += more;
    run = DecodeRun(Pending, PendingAt);
    if (run.Found != Fault::None) return Stop(run, PendingAt, last);
    std::size_t left = Pending.size() - run.At;
    if (left <= more) {  // what is left lies in the input
      taken -= left;
      Pending.clear();
      break;
    }
    Pending.erase(0, run.At);
    PendingAt += run.At;
    if (taken == input.size()) break;
  }
  if (Pending.empty() && taken < input.size()) {
    run = DecodeRun(input.substr(taken), first + taken);
    if (run.Found != Fault::None) return Stop(run, first + taken, last);
    if (run.Cut) {
      Pending.assign(input.substr(taken + run.At));
      PendingAt = first + taken + run.At;
    }
  }
  if (!last) return;
  if (!Pending.empty())
    Finish(Fault::Incomplete, PendingAt);
  else
    Finish(Fault::None, first + input.size());
}

PieceDecoder::Run PieceDecoder::DecodeRun(std::string_view bytes,
                                          std::uint64_t first) {
  if (Chosen.Reading == Form::Named) return DecodeNamedRun(bytes, first);
  MakeRoom(bytes.size());
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  char16_t* out = Out.data() + Used;
  DecodeOutcome outcome =
      Chosen.Reading == Form::Utf8
          ? DecodeUtf8(in, bytes.size(), out)
          : DecodeUtf16(in, bytes.size(), Chosen.Reading == Form::Utf16Be, out);
  Fresh += outcome.Units;
  Used += outcome.Units;
  Units += outcome.Units;
  Utf8End = first + (outcome.Found == Fault::None ? bytes.size() : outcome.Byte);
  if (outcome.Found == Fault::None) return {Fault::None, false, bytes.size()};
  // Cut by the run's end: the next piece may complete it.
  if (outcome.Found == Fault::Incomplete)
    return {Fault::None, true, outcome.Byte};
  return {outcome.Found, false, outcome.Byte};
}

PieceDecoder::Run PieceDecoder::DecodeNamedRun(std::string_view bytes,
                                               std::uint64_t first) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    MakeRoom(NamedReader::Room);
    char16_t* out = Out.data() + Used;
    NamedReader::Step step = Reader->Next(bytes.substr(at), out);
    if (step.Found == Fault::Incomplete)
      return {Fault::None, true, at + step.Taken};
    if (step.Found != Fault::None)
      return {step.Found, false, at + step.Taken, step.AtCharEnd};
    at += step.Taken;
    for (std::size_t i = 0; i < step.Units; ++i) {
      if (out[i] == u'\0') return {Fault::Nul, false, at};
      KeptBytes.push_back(CharEnd);
      ++Used;
      ++Units;
    }
    if (step.Units > 0) CharEnd = first + at;
  }
  return {Fault::None, false, at};
}

void PieceDecoder::MakeRoom(std::size_t more) {
  std::size_t need = Sum(Used, more);
  if (need > Out.size()) Out.resize(std::max(need, Out.size() / 2 * 3));
}

// The decoding stops at a fault of the run of bytes from the file's byte
// `first`. A named encoding's U+0000 goes where DecodeDocument places it: at
// the file's first zero byte, which may come later, else at its character.
void PieceDecoder::Stop(const Run& run, std::uint64_t first, bool last) {
  Fault found = run.Found;
  std::uint64_t byte = run.AtCharEnd ? CharEnd : first + run.At;
  if (found == Fault::Nul && Chosen.Reading == Form::Named) {
    EndByte = NulByte = CharEnd;
    Pending.clear();
    Reader.reset();
    if (ZeroSeen) {
      byte = FirstZero;
    } else if (!last) {
      Phase = Stage::SeekingZero;
      return;
    } else {
      byte = NulByte;
    }
  }
  Finish(found, byte);
}

void PieceDecoder::Finish(Fault found, std::uint64_t byte) {
  // After a malformed declaration, bytes that do not decode only end the
  // text: the declaration is the document's first fault.
  if (found == Fault::None) {
    FaultAt = Chosen.Skip;  // DecodeDocument's FaultByte of a whole text
  } else if (Chosen.MalformedEnd == 0 || byte < Chosen.MalformedEnd) {
    FoundFault = found;
    FaultAt = byte;
  }
  // The converter, asked for all the units, reads on through bytes that
  // give none up to the fault or the end.
  if (Chosen.Reading == Form::Named && found != Fault::Nul) EndByte = byte;
  Phase = Stage::Ended;
  Pending = std::string();
  Reader.reset();
}

// The units of the last piece still wanted, out of Out before it is used
// again.
void PieceDecoder::KeepFresh() {
  if (Fresh == 0) return;
  const std::uint64_t first = Units - Fresh;
  const std::size_t skip =
      Base > first ? static_cast<std::size_t>(std::min<std::uint64_t>(
                         Base - first, Fresh))
                   : 0;
  KeptUnits.insert(KeptUnits.end(), Out.begin() + (Used - Fresh + skip),
                   Out.begin() + Used);
  Fresh = 0;
}

// Unit `unit`, from Base to before Units: kept, or still in Out.
char16_t PieceDecoder::UnitAt(std::uint64_t unit) const noexcept {
  const std::uint64_t first = Units - Fresh;
  if (unit >= first)
    return Out[Used - Fresh + static_cast<std::size_t>(unit - first)];
  return KeptUnits[KeptFrom + static_cast<std::size_t>(unit - Base)];
}

std::uint64_t PieceDecoder::ByteOffsetOf(std::uint64_t unit) const noexcept {
  unit = std::clamp(unit, Base, Units);
  switch (Chosen.Reading) {
    case Form::Named:
      if (unit < Units)
        return KeptBytes[static_cast<std::size_t>(unit - Base) + KeptFrom];
      return Phase == Stage::Decoding ? CharEnd : EndByte;
    case Form::Utf8:
    case Form::Utf16Le:
    case Form::Utf16Be:
      break;
  }
  // The start of a pair, not its second half.
  if (unit > Base && unit < Units && IsLow(UnitAt(unit)) &&
      IsHigh(UnitAt(unit - 1)))
    --unit;
  if (Chosen.Reading != Form::Utf8) return Chosen.Skip + 2 * unit;
  if (unit == Units && Units > Base) return Utf8End;
  // Counted on from the last unit asked for when it is not past this one:
  // offsets asked in order cost the units between them.
  std::uint64_t from = Base;
  std::uint64_t offset = BaseByte;
  if (CursorUnit >= Base && CursorUnit <= unit) {
    from = CursorUnit;
    offset = CursorByte;
  }
  for (std::uint64_t at = from; at < unit; ++at)
    offset += Utf8Bytes(UnitAt(at));
  CursorUnit = unit;
  CursorByte = offset;
  return offset;
}

void PieceDecoder::Forget(std::uint64_t unit) noexcept {
  if (unit > Units) unit = Units;
  if (unit <= Base) return;
  auto count = static_cast<std::size_t>(unit - Base);
  if (Chosen.Reading == Form::Named) {
    Keep(KeptFrom + count);
    Base = unit;
    return;
  }
  // A pair's second half keeps its first, where its offset is counted from.
  if (unit < Units && IsLow(UnitAt(unit)) && IsHigh(UnitAt(unit - 1))) --unit;
  if (Chosen.Reading == Form::Utf8) BaseByte = ByteOffsetOf(unit);
  if (unit <= Units - Fresh) {
    Keep(KeptFrom + static_cast<std::size_t>(unit - Base));
  } else {
    // Into the last piece's units: nothing kept is wanted, and KeepFresh
    // passes over those before `unit`.
    KeptUnits.clear();
    KeptFrom = 0;
  }
  Base = unit;
}

// Drops what is kept before index `from`, moving the rest down once the
// dropped part outweighs it.
void PieceDecoder::Keep(std::size_t from) noexcept {
  KeptFrom = from;
  auto drop = [&](auto& kept) {
    if (KeptFrom < 4096 || KeptFrom < kept.size() - KeptFrom) return;
    kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(KeptFrom));
    KeptFrom = 0;
  };
  if (Chosen.Reading == Form::Named)
    drop(KeptBytes);
  else
    drop(KeptUnits);
}

}  // namespace getcode::bytes
