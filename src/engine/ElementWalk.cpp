#include "ElementWalk.h"

#include <getcode.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

#include "EngineMemory.h"
#include "HashSalt.h"
#include "ParseError.h"
#include "TextLength.h"
#include "writer/OutputBound.h"

namespace getcode {
namespace {

static_assert(sizeof(XML_Char) == sizeof(char16_t),
              "the engine must be built with 16-bit characters");

constexpr XML_Char ByteOrder =
    std::endian::native == std::endian::little ? 'L' : 'B';
constexpr XML_Char NativeUtf16[] = {'U', 'T',       'F', '-', '1',
                                    '6', ByteOrder, 'E', 0};

bool StartsWith(const XML_Char* text, std::u16string_view start) {
  for (char16_t unit : start)
    if (*text++ != unit) return false;
  return true;
}

bool Equals(const XML_Char* text, std::u16string_view literal) {
  return StartsWith(text, literal) && text[literal.size()] == 0;
}

std::u16string_view View(const XML_Char* text, std::size_t length) {
  // XML_Char and char16_t are distinct 16-bit types; the walk only compares
  // through this view, the writer copies bytes.
  return {reinterpret_cast<const char16_t*>(text), length};
}

// A name as the engine gives it, measured.
NameView NameOf(const XML_Char* name) {
  std::size_t length = 0, colon = NoColon;
  for (; name[length] != 0; ++length)
    if (name[length] == ':' && colon == NoColon) colon = length;
  return {View(name, length), colon};
}

// An attribute value as the engine gives it, zero-terminated.
struct TerminatedValue {
  const XML_Char* Units;

  bool IsEmpty() const { return Units[0] == 0; }
  bool Is(std::u16string_view text) const { return Equals(Units, text); }
  void WriteField(CodeWriter& writer) const {
    writer.WriteTerminatedField(Units);
  }
};

// A start tag's attributes as the engine gives them: name, value, ..., null.
struct EngineAttributes {
  const XML_Char** Pairs;
  std::size_t Count = 0;

  explicit EngineAttributes(const XML_Char** pairs) : Pairs(pairs) {
    while (Pairs[2 * Count]) ++Count;
  }
  std::size_t Size() const { return Count; }
  NameView Name(std::size_t i) const { return NameOf(Pairs[2 * i]); }
  TerminatedValue Value(std::size_t i) const { return {Pairs[2 * i + 1]}; }
};

bool IsBlank(XML_Char unit) {
  return unit == 0x20 || unit == 0x09 || unit == 0x0A || unit == 0x0D;
}

// The character data an element holds when it ends.
struct HeldText {
  const XML_Char* Units;
  std::size_t Length;
  bool Blank;

  bool IsEmpty() const { return Length == 0; }
  bool IsBlank() const { return Blank; }
  void WriteTagged(CodeWriter& writer, char16_t tag) const {
    writer.WriteTaggedField(tag, Units, Length);
  }
};

bool IsLineEnd(char16_t unit) { return unit == u'\n' || unit == u'\r'; }

// A text at an odd address, read unit by unit without assuming alignment.
std::u16string AlignedCopy(const char16_t* text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  std::u16string copy;
  for (;; bytes += sizeof(char16_t)) {
    char16_t unit;
    std::memcpy(&unit, bytes, sizeof unit);
    if (unit == 0) return copy;
    copy.push_back(unit);
  }
}

std::size_t Length(const XML_Char* text) {
  std::size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

// The most units a start tag's N and A records take.
std::size_t TagUnits(const XML_Char* name, const XML_Char** attributes) {
  std::size_t units = RecordUnits(Length(name));
  for (std::size_t i = 0; attributes[i]; ++i)
    units = SaturatedSum(units, RecordUnits(Length(attributes[i])));
  return units;
}

ElementWalk& WalkOf(void* userData) {
  return *static_cast<ElementWalk*>(userData);
}

// Handlers run inside the parser's C frames: nothing may unwind through them.
// The parser still calls the end handler of an empty element after a stop,
// so once a failure is parked no handler touches the walk again.
template <class Body>
void Guarded(void* userData, Body body) noexcept {
  ElementWalk& walk = WalkOf(userData);
  if (walk.Failed()) return;
  try {
    try {
      body(walk);
    } catch (const OutputLimitReached&) {
      walk.ThrowOutputLimitError();
    }
  } catch (...) {
    walk.Fail(std::current_exception());
  }
}

void XMLCALL OnStart(void* userData, const XML_Char* name,
                     const XML_Char** attributes) {
  Guarded(userData,
          [&](ElementWalk& walk) { walk.WriteElementStart(name, attributes); });
}

void XMLCALL OnEnd(void* userData, const XML_Char*) {
  Guarded(userData, [](ElementWalk& walk) { walk.WriteElementEnd(); });
}

void XMLCALL OnText(void* userData, const XML_Char* text, int length) {
  Guarded(userData, [&](ElementWalk& walk) { walk.AddText(text, length); });
}

void XMLCALL OnComment(void* userData, const XML_Char*) {
  WalkOf(userData).AddChildNode();
}

void XMLCALL OnInstruction(void* userData, const XML_Char*, const XML_Char*) {
  WalkOf(userData).AddChildNode();
}

void XMLCALL OnCdataStart(void* userData) { WalkOf(userData).AddChildNode(); }

// An entity the parser does not expand stays a child node of its own.
void XMLCALL OnSkippedEntity(void* userData, const XML_Char*,
                             int isParameterEntity) {
  if (!isParameterEntity) WalkOf(userData).AddChildNode();
}

// External entities, the external DTD subset included, are never read. The
// parser then treats what they might declare as unknown, as XML requires. A
// general entity's reference (the one with a context) still counts as a child.
int XMLCALL OnExternalEntity(XML_Parser parser, const XML_Char* context,
                             const XML_Char*, const XML_Char*,
                             const XML_Char*) {
  if (context) WalkOf(XML_GetUserData(parser)).AddChildNode();
  return XML_STATUS_OK;
}

}  // namespace

ElementWalk::ElementWalk(CodeWriter& writer) : Writer(writer), Model(writer) {}

ElementWalk::~ElementWalk() {
  if (Parser) XML_ParserFree(Parser);
}

void ElementWalk::Run(const char16_t* XmlText) {
  const char16_t* text = XmlText ? XmlText : u"";
  if (reinterpret_cast<std::uintptr_t>(text) % alignof(char16_t) != 0) {
    Unaligned = AlignedCopy(text);
    text = Unaligned.c_str();
  }
  TextOrigin = text;
  if (*text == u'\uFEFF') ++text;  // a byte-order mark, not content
  TextStart = text;

  Open();
  std::size_t read = 0;
  for (const char16_t* chunk = text;;) {
    std::size_t length = UnitsBeforeNul(chunk, ChunkUnits);
    bool last = chunk[length] == 0;
    read += length;  // no wrap: these units are in memory
    Writer.SetLimit(OutputBound(read));
    Parse(chunk, length, last);
    if (last) break;
    chunk += length;
  }
}

void ElementWalk::Feed(const char16_t* units, std::size_t count, bool last,
                       PieceHost& host) {
  Host = &host;
  Open();
  Parse(units, count, last);
}

std::uint64_t ElementWalk::Settled() const noexcept {
  XML_Index byte = Parser ? XML_GetCurrentByteIndex(Parser) : 0;
  return byte > 0 ? static_cast<std::uint64_t>(byte) / 2 : 0;
}

void ElementWalk::Open() {
  if (Parser) return;
  Parser = XML_ParserCreate_MM(NativeUtf16, &EngineMemory, nullptr);
  if (!Parser) throw std::bad_alloc();
  XML_SetHashSalt(Parser, HashSalt());
  XML_SetUserData(Parser, this);
  XML_SetElementHandler(Parser, OnStart, OnEnd);
  XML_SetCharacterDataHandler(Parser, OnText);
  XML_SetCommentHandler(Parser, OnComment);
  XML_SetProcessingInstructionHandler(Parser, OnInstruction);
  XML_SetStartCdataSectionHandler(Parser, OnCdataStart);
  XML_SetSkippedEntityHandler(Parser, OnSkippedEntity);
  XML_SetExternalEntityRefHandler(Parser, OnExternalEntity);
  // Parameter entities are parsed so that internal ones expand; external
  // ones reach the handler above, which reads nothing.
  XML_SetParamEntityParsing(Parser, XML_PARAM_ENTITY_PARSING_UNLESS_STANDALONE);
}

void ElementWalk::Parse(const char16_t* units, std::size_t count, bool last) {
  if (XML_Parse(Parser, reinterpret_cast<const char*>(units),
                static_cast<int>(count * sizeof(char16_t)),
                last) != XML_STATUS_OK)
    ThrowEngineError();
}

void ElementWalk::WriteElementStart(const XML_Char* name,
                                    const XML_Char** attributes) {
  Text.clear();
  TextIsBlank = true;
  if (Host) Host->Reserve(TagUnits(name, attributes));
  if (!Model.StartElement(NameOf(name), {}, EngineAttributes(attributes)))
    ThrowParseError(GETCODE_UNBOUND_PREFIX, 0, "unbound prefix");
}

void ElementWalk::WriteElementEnd() {
  // The text's record, then the D.
  if (Host) Host->Reserve(RecordUnits(Text.size()) + 1);
  Model.EndElement(HeldText{Text.data(), Text.size(), TextIsBlank});
  Text.clear();
  TextIsBlank = true;
}

void ElementWalk::AddText(const XML_Char* text, int length) {
  // Once an element has a child node it can no longer be a text element, so
  // its further character data is not needed.
  if (!Model.WantsText()) return;
  if (TextIsBlank) TextIsBlank = std::all_of(text, text + length, IsBlank);
  Text.insert(Text.end(), text, text + length);
}

void ElementWalk::AddChildNode() noexcept {
  if (!Failure) Model.ChildNode();
}

void ElementWalk::Fail(std::exception_ptr failure) noexcept {
  if (!Failure) Failure = std::move(failure);
  XML_StopParser(Parser, XML_FALSE);
}

void ElementWalk::ThrowOutputLimitError() {
  if (Writer.Limit() == SIZE_MAX)
    ThrowParseError(GETCODE_OUTPUT_LIMIT, GETCODE_LIMIT_LENGTH,
                    "code stream too long");
  ThrowParseError(GETCODE_OUTPUT_LIMIT, GETCODE_LIMIT_AMPLIFICATION,
                  "code stream amplification limit exceeded");
}

void ElementWalk::ThrowEngineError() {
  if (Failure) std::rethrow_exception(Failure);
  XML_Error code = XML_GetErrorCode(Parser);
  if (code == XML_ERROR_NO_MEMORY) throw std::bad_alloc();
  ThrowParseError(GETCODE_NOT_WELL_FORMED, code, XML_ErrorString(code));
}

void ElementWalk::ThrowParseError(GetCodeStatus status, int code,
                                  const char* reason) {
  // The parser reports where it stopped as a byte index into what it was
  // fed; the offending line is cut from the caller's own text around it.
  XML_Index byte = XML_GetCurrentByteIndex(Parser);
  std::uint64_t unit = byte > 0 ? static_cast<std::uint64_t>(byte) / 2 : 0;
  if (Host) {
    Place place;
    Host->Locate(unit, place);
    place.Line = XML_GetCurrentLineNumber(Parser);
    throw ParseError(status, code, reason, place, {});
  }
  const char16_t* at = TextStart + unit;
  const char16_t* start = at;
  while (start > TextStart && !IsLineEnd(start[-1])) --start;
  const char16_t* end = at;
  while (*end != 0 && !IsLineEnd(*end)) ++end;
  Place place{XML_GetCurrentLineNumber(Parser),
              static_cast<std::uint64_t>(at - start) + 1,
              static_cast<std::uint64_t>(at - TextOrigin)};
  throw ParseError(status, code, reason, place,
                   std::u16string_view(start, end - start));
}

}  // namespace getcode
