// code2xml's writer accepts exactly the streams a document gives: whatever it
// writes, the library converts back to the very same stream; whatever it
// refuses, the plain document for the stream does not come back either, and
// the refusal names the record at fault. Names, prefixes, namespace
// declarations and repeated attributes are held to the library itself.
#include <Conversion.h>
#include <Printable.h>
#include <XmlWriting.h>
#include <getcode.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <getcode_reader.hpp>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using getcode::test::Printable;

using getcode::test::StreamOf;

// Each field is its length as at least six decimal digits, zero-padded, then its units:
// Field(u"ab") is "000002ab". A length of a million or more has seven or more digits and gets no
// padding.
std::u16string Field(std::u16string_view units) {
  std::string digits = std::to_string(units.size());
  std::u16string out(digits.size() < 6 ? 6 - digits.size() : 0, u'0');
  out.append(digits.begin(), digits.end());
  out.append(units);
  return out;
}

// A record: its tag, then its fields. (Appended piecewise: GCC 12 warns
// falsely on "literal" + string.)
std::u16string Record(char16_t tag, std::u16string_view first,
                      std::optional<std::u16string_view> second = {}) {
  // The tag goes first. Start(u"a") comes to "N000001a", eight units, which is why an attribute
  // right after it sits at offset 8 in the cases below.
  std::u16string out(1, tag);
  out += Field(first);
  if (second) out += Field(*second);
  return out;
}

// An element start has one field, its name. An attribute has two, name then value, so
// Attribute(u"x", u"1") is 1 + 7 + 7 = 15 units.
std::u16string Start(std::u16string_view name) { return Record(u'N', name); }
std::u16string Attribute(std::u16string_view name, std::u16string_view value) {
  return Record(u'A', name, value);
}

// Escapes &, < and > everywhere. A carriage return becomes a character reference, since a literal
// one would turn into a line feed when parsed. In attribute values it also escapes the delimiting
// quote, and tab and line feed, which attribute-value normalization would otherwise turn into
// spaces. Every other unit is copied as it is, even one not allowed in XML.
void Escape(std::u16string& out, std::u16string_view text, bool attribute) {
  for (char16_t unit : text) {
    if (unit == u'&')
      out += u"&amp;";
    else if (unit == u'<')
      out += u"&lt;";
    else if (unit == u'>')
      out += u"&gt;";
    else if (unit == u'\r')
      out += u"&#13;";
    else if (attribute && unit == u'"')
      out += u"&quot;";
    else if (attribute && unit == u'\t')
      out += u"&#9;";
    else if (attribute && unit == u'\n')
      out += u"&#10;";
    else
      out += unit;
  }
}

// The plain document for a stream, written without any check: names as
// they are, text and values escaped. Empty when the stream does not read.
std::optional<std::u16string> PlainDocument(std::u16string_view stream) {
  // The reader yields records until the stream ends or fails; Fault afterwards tells the two
  // apart.
  getcode::CodeReader reader(stream);
  std::u16string out;
  // startOpen is true while a start tag lacks its closing '>', so attributes can still join it and
  // an end record can make it self-closing. N a then D gives "<a/>"; N a, T x, D gives "<a>x</a>".
  bool startOpen = false;
  while (auto record = reader.Next()) {
    switch (record->Kind) {
      case getcode::RecordKind::ElementStart:
        // A child's start first closes its parent's start tag.
        if (startOpen) out += u'>';
        out += u'<';
        out += record->Name;
        startOpen = true;
        break;
      case getcode::RecordKind::Attribute:
        out += u' ';
        out += record->Name;
        out += u"=\"";
        Escape(out, record->Value, true);
        out += u'"';
        break;
      case getcode::RecordKind::Text:
        out += u'>';
        Escape(out, record->Value, false);
        // After text, the end record must write a full end tag rather than "/>".
        startOpen = false;
        break;
      case getcode::RecordKind::ElementEnd:
        out += startOpen ? u"/>" : u"</" + std::u16string(record->Name) + u">";
        startOpen = false;
        break;
    }
  }
  // A stream that stops reading part way gives no document, even though some output was built.
  if (reader.Fault()) return std::nullopt;
  return out;
}

// The offset, in units, of each record the reader finds. Reading stops at a fault, so no offsets
// past it are included.
std::set<std::size_t> RecordOffsets(std::u16string_view stream) {
  std::set<std::size_t> offsets;
  getcode::CodeReader reader(stream);
  while (auto record = reader.Next()) offsets.insert(record->Offset);
  return offsets;
}

// The property, for one stream: written ⇒ the library gives the stream back;
// refused ⇒ the plain document does not give it either, and the message is
// one readable line at the offset of a record. Returns whether written.
bool Holds(const std::u16string& stream) {
  std::string what = Printable(stream);
  std::optional<std::u16string> plain = PlainDocument(stream);
  // True only when the stream reads and its unchecked document converts back to the very same
  // stream. That is exactly the case in which a refusal would be wrong.
  bool plainComesBack = plain && StreamOf(*plain) == stream;
  try {
    // ToXml either returns the document or throws StreamProblem; any other exception leaves Holds
    // and fails the test.
    std::u16string written = code2xml::ToXml(stream, {});
    std::optional<std::u16string> back = StreamOf(written);
    EXPECT_TRUE(back && *back == stream)
        << what << ": written as " << Printable(written)
        << (back ? " converts to " + Printable(*back) : " does not convert");
    return true;
  } catch (const code2xml::StreamProblem& problem) {
    std::string message = problem.what();
    // The failure message dereferences plain. gtest builds it only when the expectation fails,
    // which needs plainComesBack, so plain then has a value.
    EXPECT_FALSE(plainComesBack)
        << what << ": refused, but " << Printable(*plain)
        << " gives it: " << message;
    // The offset may point one past the last unit at most.
    EXPECT_LE(problem.Offset, stream.size()) << what;
    // The record offsets are all known only when the whole stream reads, so streams the reader
    // rejects skip this check.
    if (plain) {
      EXPECT_TRUE(RecordOffsets(stream).count(problem.Offset))
          << what << ": unit " << problem.Offset
          << " is no record: " << message;
    }
    // The length 3 is needed: built from the literal alone, the string would stop at the NUL and
    // the search would look for nothing. Any of these three units would cut the message short or
    // split it over lines.
    EXPECT_EQ(message.find_first_of(std::string("\0\n\r", 3)),
              std::string::npos)
        << what << ": "
        << Printable(std::u16string(message.begin(), message.end()));
    // The limit holds however long the quoted name is; see the test with a name of 111,111 units.
    EXPECT_LT(message.size(), 400u) << what;
    return false;
  }
}

// One expected outcome: a stream, and either that it is written or where and how it is refused.
struct Case {
  std::u16string Stream;
  std::optional<std::size_t> Offset;  // of the refusal; none: written
  // Only checked for refusals; an empty string is found in any message.
  std::string Words;                  // in the refusal's message
};

std::vector<Case> Cases() {
  // The element end record, which has no fields.
  const std::u16string d = u"D";
  // Offsets count units. Start(u"a") is 8 units, one attribute with one-unit name and value is 15,
  // and Attribute(u"xmlns:p", u"u") is 21. So a second attribute sits at 8 + 15 = 23, and one
  // after the declaration at 8 + 21 = 29.
  return {
      // Characters the parser does not take in names: the fifth edition's
      // name characters are not its own.
      {Start(u"\u037F") + d, 0, "is not an XML name"},
      {Start(u"\u2070") + d, 0, "is not an XML name"},
      {Start(u"\u3001") + d, 0, "is not an XML name"},
      {Start(u"\uFFFD") + d, 0, "is not an XML name"},
      {Start(u"\u200C") + d, 0, "is not an XML name"},
      {Start(u"\u0F00") + d, 0, "is not an XML name"},
      {Start(u"a\u0487") + d, 0, "is not an XML name"},
      {Start(u"\U00010000") + d, 0, "is not an XML name"},
      {Start(u"a\U0001F600") + d, 0, "is not an XML name"},
      {Start(u"a\xD800") + d, 0, "is not an XML name"},
      {Start(u"\xDC00") + d, 0, "is not an XML name"},
      {Start(u"\u00B7") + d, 0, "is not an XML name"},
      {Start(u"a b") + d, 0, "is not an XML name"},
      {Start(u"") + d, 0, "is not an XML name"},
      {Start(u"a") + Attribute(u"b=\"1\" c", u"2") + d, 8,
       "is not an XML name"},
      {Start(u"a\u00B7\u0E01\u0300") + d, {}, ""},
      {Start(u"\u0E01") + d, {}, ""},
      // Prefixes: the name up to its first colon, bound by a non-empty
      // xmlns:prefix on the element itself or one around it.
      {Start(u"a:b") + d, 0, "unbound prefix 'a' in 'a:b'"},
      {Start(u"a:b:c") + d, 0, "unbound prefix 'a'"},
      {Start(u"a:b:c") + Attribute(u"xmlns:a", u"u") + d, {}, ""},
      {Start(u"a:b:c") + Attribute(u"xmlns:a:b", u"u") + d, 0,
       "unbound prefix 'a'"},
      {Start(u"a:") + Attribute(u"xmlns:a", u"u") + d, {}, ""},
      {Start(u":a") + d, 0, "unbound prefix ''"},
      {Start(u":a") + Attribute(u"xmlns:", u"u") + d, {}, ""},
      {Start(u"xml:a") + Attribute(u"xml:b", u"1") + d, {}, ""},
      {Start(u"xmlns:a") + d, 0, "unbound prefix 'xmlns'"},
      {Start(u"xmlns") + Attribute(u"xmlns", u"") + d, {}, ""},
      {Start(u"XML:a") + d, 0, "unbound prefix 'XML'"},
      {Start(u"p:a") + Attribute(u"xmlns:p", u"") + d, 0, "unbound prefix"},
      {Start(u"a") + Attribute(u"p:x", u"1") + Attribute(u"xmlns:p", u"u") + d,
       {},
       ""},
      {Start(u"a") + Attribute(u"xmlns:p", u"u") + Attribute(u"q:x", u"1") + d,
       29, "unbound prefix 'q' in 'q:x'"},
      {Start(u"a") + Attribute(u"xmlns:p", u"u") + Start(u"b") +
           Attribute(u"xmlns:p", u"") + Start(u"p:c") + d + d + d,
       57, "unbound prefix 'p'"},
      {Start(u"a") + Attribute(u"xmlns:p", u"u") + Start(u"b") +
           Attribute(u"xmlns:p", u"") + d + Start(u"p:c") + d + d,
       {},
       ""},
      {Start(u"a") + Start(u"p:b") + Attribute(u"xmlns:p", u"u") + d +
           Start(u"p:c") + d + d,
       40, "unbound prefix 'p'"},
      // Attributes: compared as written, not after their prefixes resolve.
      {Start(u"a") + Attribute(u"x", u"1") + Attribute(u"x", u"2") + d, 23,
       "repeated attribute 'x'"},
      {Start(u"a") + Attribute(u"xmlns:p", u"u") + Attribute(u"xmlns:p", u"v") +
           d,
       29, "repeated attribute 'xmlns:p'"},
      {Start(u"a") + Attribute(u"xmlns", u"u") + Attribute(u"xmlns", u"") + d,
       27, "repeated attribute 'xmlns'"},
      {Start(u"a") + Attribute(u"xmlns:p", u"u") + Attribute(u"xmlns:q", u"u") +
           Attribute(u"p:x", u"1") + Attribute(u"q:x", u"1") + d,
       {},
       ""},
      // Messages: one line, escaped, cut short.
      {Start(std::u16string(1, u'\0')) + d, 0, "'\\0' is not an XML name"},
      {Start(u"a\n\x202E"
             u"b") +
           d,
       0, "'a\\n\\u202eb' is not an XML name"},
      {Start(u"1" + std::u16string(99, u'x')) + d, 0,
       "'1xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'… (100 units) is not"},
  };
}

TEST(StreamRules, Cases) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(Printable(c.Stream));
    // Holds checks the general property first; the rest of the loop checks this case's own
    // outcome.
    bool written = Holds(c.Stream);
    // A case without an offset must be written; a case with one must be refused.
    EXPECT_EQ(written, !c.Offset.has_value());
    // Only refusals that were expected go on to the offset and wording checks.
    if (written || !c.Offset) continue;
    try {
      // Converted a second time only to catch the StreamProblem, which Holds does not hand back.
      code2xml::ToXml(c.Stream, {});
    } catch (const code2xml::StreamProblem& problem) {
      EXPECT_EQ(problem.Offset, *c.Offset);
      // The expected words need only appear somewhere in the message.
      EXPECT_NE(std::string(problem.what()).find(c.Words), std::string::npos)
          << problem.what();
    }
  }
}

// A name of 111,111 units: the message shows forty of them.
TEST(StreamRules, LongNameInAShortMessage) {
  // The six units after the tag are all '1', so they read as a length of 111111, and that many '1'
  // units follow as the name. That is 1 + 6 + 111111 units, which leaves 88,883 units after the
  // name.
  std::u16string stream(200001, u'1');
  stream[0] = u'N';
  try {
    code2xml::ToXml(stream, {});
    ADD_FAILURE() << "written";
  } catch (const code2xml::StreamProblem& problem) {
    EXPECT_EQ(problem.Offset, 0u);
    // Forty units, an ellipsis, then the full length in units.
    EXPECT_EQ(
        std::string(problem.what()),
        "'" + std::string(40, '1') + "'… (111111 units) is not an XML name");
  }
}

// Every character of the BMP, first in a name and after a first letter, and
// some beyond it: written exactly when the library takes the name.
TEST(StreamRules, EveryCharacterInNames) {
  int written = 0;
  std::vector<std::u16string> characters;
  // Every unit value from 0 to 0xFFFF as a one-unit string, lone surrogates and noncharacters
  // included.
  for (char32_t c = 0; c < 0x10000; ++c)
    characters.push_back(std::u16string(1, static_cast<char16_t>(c)));
  // Four characters beyond the BMP, each two units long.
  for (std::u16string astral :
       {u"\U00010000", u"\U0001F600", u"\U000EFFFF", u"\U0010FFFD"})
    characters.push_back(astral);
  for (const std::u16string& c : characters)
    for (const std::u16string& name : {c, u"a" + c}) {
      std::u16string stream = Start(name) + u"D";
      // The library's own verdict: the element written plainly converts to exactly this stream.
      bool taken = StreamOf(u"<" + name + u"/>") == stream;
      bool accepted = true;
      try {
        code2xml::ToXml(stream, {});
      } catch (const code2xml::StreamProblem&) {
        accepted = false;
      }
      EXPECT_EQ(accepted, taken) << Printable(name);
      written += accepted;
    }
  // (65,536 + 4) × 2 = 131,080 names are tried in all, and more than 40,000 of them must be
  // written.
  EXPECT_GT(written, 40000);  // the letters of many scripts
}

// Random streams: records from pools of valid and invalid names, prefixes,
// declarations, values and texts.
class Generator {
 public:
  // A fixed seed gives each test the same sequence of streams on every run, since mt19937's output
  // is fixed by the standard.
  explicit Generator(std::uint32_t seed) : Random(seed) {}

  std::u16string Stream() {
    std::u16string out;
    // The root at depth 1; Element nests children below it.
    Element(out, 1);
    return out;
  }

  // A stream that still reads, with records repeated, dropped, renamed or
  // added: attributes twice, declarations gone, prefixes out of scope.
  std::u16string Rearranged(std::u16string_view stream) {
    // A record with its tag and both fields as owned strings, so records can be copied and edited
    // after the reader is gone.
    struct Plain {
      char16_t Tag;
      std::u16string Name, Value;
    };
    std::vector<Plain> records;
    getcode::CodeReader reader(stream);
    while (auto record = reader.Next()) {
      // Maps each kind by its numeric value to N, A, T and D, so it depends on the kinds being
      // declared in that order.
      static constexpr char16_t Tags[] = {u'N', u'A', u'T', u'D'};
      records.push_back({Tags[static_cast<int>(record->Kind)],
                         std::u16string(record->Name),
                         std::u16string(record->Value)});
    }
    // One to three edits, each on a record picked at random; an edit that does not fit the
    // record's tag does nothing. Only attributes are ever erased, so the start and end records
    // stay and Below never gets zero.
    for (int count = 1 + Below(3); count > 0; --count) {
      std::size_t at = Below(records.size());
      Plain& record = records[at];
      switch (Below(4)) {
        case 0:  // repeated
          // Inserting at the record's own position puts the copy just before it. record is not
          // used after the insert, which may move it.
          if (record.Tag == u'A') records.insert(records.begin() + at, record);
          break;
        case 1:  // dropped
          if (record.Tag == u'A') records.erase(records.begin() + at);
          break;
        case 2:  // renamed
          if (record.Tag == u'N' || record.Tag == u'A')
            record.Name = record.Tag == u'N' ? Name() : AttributeName();
          break;
        default:  // one more after an element start or an attribute
          // The new attribute goes right after the chosen record, inside the same start tag.
          if (record.Tag == u'N' || record.Tag == u'A')
            records.insert(records.begin() + at + 1,
                           {u'A', AttributeName(), Value()});
      }
    }
    std::u16string out;
    for (const Plain& record : records) {
      // Each record is rebuilt through Record, so every length matches its field and the result
      // still reads.
      if (record.Tag == u'N') out += Record(u'N', record.Name);
      if (record.Tag == u'A') out += Record(u'A', record.Name, record.Value);
      if (record.Tag == u'T') out += Record(u'T', record.Value);
      // An end record is its tag alone.
      if (record.Tag == u'D') out += u'D';
    }
    return out;
  }

  // A few units changed, dropped, added or repeated.
  std::u16string Mutated(std::u16string stream) {
    // The units an edit puts in: record tags, digits that alter lengths, a colon, name characters,
    // lone surrogate halves, and characters a document must escape.
    static const std::u16string Units =
        u"NATD0123456789:xp \xD800\xDC00\u00E9\u037F\"<&";
    // Up to three edits, stopping early once erasing has emptied the stream, since Below(0) would
    // divide by zero.
    for (int count = 1 + Below(3); count > 0 && !stream.empty(); --count) {
      std::size_t at = Below(stream.size());
      switch (Below(4)) {
        case 0:
          stream[at] = Units[Below(Units.size())];
          break;
        case 1:
          stream.erase(at, 1);
          break;
        case 2:
          stream.insert(at, 1, Units[Below(Units.size())]);
          break;
        default:
          // Repeats up to eleven units starting at at; substr cuts the copy short at the stream's
          // end.
          stream.insert(at, stream.substr(at, Below(12)));
      }
    }
    return stream;
  }

 private:
  // Gives 0 through n - 1; n must not be zero.
  std::size_t Below(std::size_t n) { return Random() % n; }
  template <class T>
  const T& Pick(const std::vector<T>& pool) {
    return pool[Below(pool.size())];
  }

  std::u16string Name() {
    static const std::vector<std::u16string> Good = {
        u"a",      u"b",          u"p:a",   u"q:b",     u"p:",
        u"a:b:c",  u":a",         u"xml:a", u"xmlns:a", u"xmlns",
        u"\u00E9", u"a\u00B7-1.", u"_",     u"\u0E01"};
    static const std::vector<std::u16string> Bad = {u"",
                                                    u"1a",
                                                    u"-a",
                                                    u"a b",
                                                    u"a>",
                                                    u"\u037F",
                                                    u"a\u0487",
                                                    u"\U00010000",
                                                    u"a\xD800",
                                                    u"\xDC00"
                                                    u"a",
                                                    u"a\u200C",
                                                    std::u16string(1, u'\0'),
                                                    u"\u00B7",
                                                    u"a\u3001",
                                                    u"a\"",
                                                    u"a="};
    // One name in twelve comes from Bad.
    return Below(12) == 0 ? Pick(Bad) : Pick(Good);
  }

  std::u16string AttributeName() {
    static const std::vector<std::u16string> Names = {
        u"x",         u"y",         u"p:x",   u"q:x",       u"xmlns:p",
        u"xmlns:q",   u"xmlns:",    u"xmlns", u"xml:space", u"xml:lang",
        u"xmlns:xml", u"xmlns:a:b", u"a:b:c"};
    // One attribute name in eight is an element name, bad ones included.
    return Below(8) == 0 ? Name() : Pick(Names);
  }

  std::u16string Value() {
    // u is listed twice so it is picked twice as often. The others include characters that need
    // escaping, a lone surrogate half, and units XML does not allow.
    static const std::vector<std::u16string> Values = {
        u"u",          u"u",      u"",     u"preserve", u"a&b<c>\"", u"\t\n\r ",
        u"\U0001F600", u"\xD800", u"\x01", u"\uFFFE",   u"]]>"};
    return Pick(Values);
  }

  std::u16string Text() {
    // x is listed twice, so it is picked twice as often; the others include an empty text,
    // surrogate halves and units XML does not allow.
    static const std::vector<std::u16string> Texts = {u"x",
                                                      u"x",
                                                      u" ",
                                                      u"",
                                                      u"\r\n",
                                                      u"<&>]]>",
                                                      u"\U0001F600\u00E9",
                                                      u"\xDBFF",
                                                      u"\x0B",
                                                      u"\uFFFF",
                                                      u"7"};
    return Pick(Texts);
  }

  void Element(std::u16string& out, int depth) {
    out += Start(Name());
    // Zero to three attributes on each element.
    for (int count = static_cast<int>(Below(4)); count > 0; --count)
      out += Attribute(AttributeName(), Value());
    // Above depth 4, the content is nothing, a text record or one to three children. At depth 4
    // children are no longer chosen, so no stream nests more than four elements deep.
    switch (depth < 4 ? Below(3) : Below(2)) {
      case 0:
        break;
      case 1:
        out += Record(u'T', Text());
        break;
      default:
        for (int count = 1 + static_cast<int>(Below(3)); count > 0; --count)
          Element(out, depth + 1);
    }
    out += u'D';
  }

  std::mt19937 Random;
};

TEST(StreamRules, RandomStreams) {
  Generator generator(20240611);
  int written = 0;
  constexpr int Count = 3000;
  // Holds returns whether the stream was written, so the sum counts written streams.
  for (int i = 0; i < Count; ++i) written += Holds(generator.Stream());
  // Both sides are exercised.
  EXPECT_GT(written, Count / 10);
  // More than 300 and fewer than 2,700 of the 3,000 streams must be written.
  EXPECT_LT(written, Count * 9 / 10);
}

TEST(StreamRules, MutatedStreams) {
  Generator generator(7);
  int written = 0;
  constexpr int Count = 3000;
  for (int i = 0; i < Count; ++i)
    written += Holds(generator.Mutated(generator.Stream()));
  // Only one written stream is required, since the edits can break the stream's lengths.
  EXPECT_GT(written, 0);
}

TEST(StreamRules, RearrangedStreams) {
  Generator generator(99);
  int written = 0;
  constexpr int Count = 3000;
  for (int i = 0; i < Count; ++i)
    written += Holds(generator.Rearranged(generator.Stream()));
  // The same bounds as for random streams: more than 300 and fewer than 2,700 written.
  EXPECT_GT(written, Count / 10);
  EXPECT_LT(written, Count * 9 / 10);
}

}  // namespace
