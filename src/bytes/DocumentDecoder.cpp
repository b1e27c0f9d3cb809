#include "DocumentDecoder.h"

#include <new>

#include "LargeRoom.h"
#include "SystemDecoder.h"
#include "Utf16Decoder.h"
#include "Utf8Decoder.h"

namespace getcode::bytes {
namespace {

// Room for `units` units and the terminator.
std::unique_ptr<char16_t[]> Room(std::size_t units) {
  if (units > SIZE_MAX / sizeof(char16_t) - 1) throw std::bad_alloc();
  std::unique_ptr<char16_t[]> room(new char16_t[units + 1]);
  AdviseLargePages(room.get(), (units + 1) * sizeof(char16_t));
  return room;
}

// The system's converters are held to the same rules: U+0000 is a fault,
// placed at the first zero byte (encodings other than UTF-16 write it as
// one), and a byte-order mark they pass through is dropped.
void FollowRules(DecodedDocument& document, std::string_view body,
                 DecodeOutcome& outcome) {
  std::u16string_view units(document.Decoded.Units.get(), outcome.Units);
  std::size_t zero = units.find(u'\0');
  if (zero != std::u16string_view::npos) {
    std::size_t byte = body.find('\0');
    outcome.Found = Fault::Nul;
    outcome.Units = zero;
    outcome.Byte = byte != std::string_view::npos
                       ? byte
                       : NamedBytesFor(document.How.Declared, body, zero);
    return;
  }
  if (outcome.Found == Fault::None && outcome.Units > 0 &&
      units.front() == u'\uFEFF') {
    char16_t* text = document.Decoded.Units.get();
    std::copy(text + 1, text + outcome.Units, text);
    --outcome.Units;
  }
}

}  // namespace

DecodedDocument DecodeDocument(std::string_view bytes) {
  DecodedDocument document;
  document.How = ChooseEncoding(bytes);
  if (document.How.Fault != ChoiceFault::None) return document;
  std::string_view body = bytes.substr(document.How.Skip);
  const auto* in = reinterpret_cast<const unsigned char*>(body.data());
  DecodeOutcome outcome;
  Text& text = document.Decoded;
  switch (document.How.Reading) {
    case Form::Utf8:
      text.Units = Room(body.size());
      outcome = DecodeUtf8(in, body.size(), text.Units.get());
      break;
    case Form::Utf16Le:
    case Form::Utf16Be:
      text.Units = Room(body.size() / 2);
      outcome =
          DecodeUtf16(in, body.size(), document.How.Reading == Form::Utf16Be,
                      text.Units.get());
      break;
    case Form::Named:
      if (!DecodeNamed(document.How.Declared, body, text, outcome)) {
        document.Unknown = true;
        return document;
      }
      FollowRules(document, body, outcome);
      break;
  }
  text.Size = outcome.Units;
  text.Units[text.Size] = u'\0';
  // A malformed declaration is the document's fault, before bytes after it
  // that do not decode: the text up to them is the document, and shows it.
  std::size_t fault = document.How.Skip + outcome.Byte;
  if (outcome.Found == Fault::None || document.How.MalformedEnd == 0 ||
      fault < document.How.MalformedEnd) {
    document.Found = outcome.Found;
    document.FaultByte = fault;
  }
  return document;
}

std::size_t ByteOffsetOf(const DecodedDocument& document,
                         std::string_view bytes, std::size_t unit) noexcept {
  const char16_t* text = document.Decoded.Units.get();
  if (unit > document.Decoded.Size) unit = document.Decoded.Size;
  // The start of a pair, not its second half.
  if (unit > 0 && unit < document.Decoded.Size &&
      (text[unit] & 0xFC00) == 0xDC00 && (text[unit - 1] & 0xFC00) == 0xD800)
    --unit;
  std::size_t skip = document.How.Skip;
  switch (document.How.Reading) {
    case Form::Utf16Le:
    case Form::Utf16Be:
      return skip + 2 * unit;
    case Form::Named:
      return skip +
             NamedBytesFor(document.How.Declared, bytes.substr(skip), unit);
    case Form::Utf8:
      break;
  }
  // Each unit's own UTF-8 length: a pair's two units make four bytes.
  std::size_t offset = skip;
  for (std::size_t i = 0; i < unit; ++i) offset += Utf8Bytes(text[i]);
  return offset;
}

}  // namespace getcode::bytes
