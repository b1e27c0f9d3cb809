#include "Corpora.h"

#include <array>
#include <cstdint>

namespace getcode::bench {
namespace {

// splitmix64: a fixed sequence on every platform, unlike the standard
// distributions.
class Random {
 public:
  explicit Random(std::uint64_t seed) : State(seed) {}

  std::uint64_t Next() {
    std::uint64_t z = (State += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  std::size_t Below(std::size_t bound) { return Next() % bound; }

  template <class Table>
  auto Pick(const Table& table) {
    return table[Below(std::size(table))];
  }

 private:
  std::uint64_t State;
};

// Appends UTF-16 and keeps count of the bytes the same text takes as UTF-8,
// which is what the corpus sizes are stated in.
class Document {
 public:
  Document& operator<<(std::u16string_view text) {
    Units.append(text);
    for (char16_t unit : text)
      Utf8Bytes += unit < 0x80         ? 1
                   : unit < 0x800      ? 2
                   : IsSurrogate(unit) ? 2
                                       : 3;
    return *this;
  }

  Document& operator<<(std::uint64_t number) {
    char16_t digits[20];
    std::size_t first = std::size(digits);
    do {
      digits[--first] = static_cast<char16_t>(u'0' + number % 10);
      number /= 10;
    } while (number != 0);
    return *this << std::u16string_view(digits + first,
                                        std::size(digits) - first);
  }

  std::size_t Size() const { return Utf8Bytes; }
  std::u16string Take() { return std::move(Units); }

 private:
  static bool IsSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
  }

  std::u16string Units;
  std::size_t Utf8Bytes = 0;
};

constexpr std::u16string_view FirstNames[] = {
    u"Anna", u"Ben", u"Carla", u"Dmitri", u"Eva", u"Farid", u"Greta", u"Hiro"};
constexpr std::u16string_view LastNames[] = {u"Meyer",    u"Okafor", u"Rossi",
                                             u"Nakamura", u"Silva",  u"Novak"};
constexpr std::u16string_view Cities[] = {u"Berlin", u"Lyon",  u"Porto",
                                          u"Osaka",  u"Tartu", u"Quito"};
constexpr std::u16string_view Streets[] = {u"Main Street", u"Harbour Road",
                                           u"Elm Avenue", u"Station Square"};
constexpr std::u16string_view States[] = {u"active", u"closed", u"pending"};

// A pretty-printed data export: four levels, small elements, short text.
std::u16string MakeRecords(std::size_t bytes, Random& random) {
  Document doc;
  doc << u"<?xml version=\"1.0\"?>\n<export source=\"crm\" version=\"3\">\n";
  for (std::uint64_t id = 1; doc.Size() < bytes; ++id) {
    auto first = random.Pick(FirstNames);
    auto last = random.Pick(LastNames);
    doc << u"  <record id=\"" << id << u"\" type=\"customer\" status=\""
        << random.Pick(States) << u"\">\n    <name lang=\"en\" checked=\"yes\">"
        << first << u" " << last
        << u"</name>\n    <email kind=\"work\" primary=\"true\">" << first
        << u"." << last << u"@example.com</email>\n"
        << u"    <address kind=\"home\" verified=\"true\" since=\"20"
        << 10 + random.Below(14) << u"\">\n      <street number=\""
        << 1 + random.Below(200) << u"\" side=\"left\">" << random.Pick(Streets)
        << u"</street>\n      <city zip=\"" << 10000 + random.Below(89999)
        << u"\" region=\"north\">" << random.Pick(Cities)
        << u"</city>\n    </address>\n    <balance currency=\"EUR\" "
           u"scale=\"2\">"
        << random.Below(100000) << u"." << 10 + random.Below(90)
        << u"</balance>\n  </record>\n";
  }
  doc << u"</export>\n";
  return doc.Take();
}

constexpr std::u16string_view AttributeNames[] = {
    u"code",   u"width",  u"height", u"color", u"weight", u"unit",  u"origin",
    u"batch",  u"lot",    u"grade",  u"owner", u"region", u"price", u"stock",
    u"vendor", u"status", u"tag",    u"model", u"serial", u"rev"};
constexpr std::u16string_view AttributeValues[] = {u"red",
                                                   u"A-17",
                                                   u"12.5",
                                                   u"kg",
                                                   u"north",
                                                   u"true",
                                                   u"Tom &amp; Jerry",
                                                   u"2024-03-01",
                                                   u"x",
                                                   u"&quot;quoted&quot;",
                                                   u"long value with spaces"};

// Elements carrying 10 to 20 attributes each.
std::u16string MakeAttributes(std::size_t bytes, Random& random) {
  Document doc;
  doc << u"<?xml version=\"1.0\"?>\n<inventory>\n";
  for (std::uint64_t item = 1; doc.Size() < bytes; ++item) {
    std::size_t count = 10 + random.Below(11);
    std::size_t start = random.Below(std::size(AttributeNames));
    doc << u"  <item";
    for (std::size_t i = 0; i < count; ++i) {
      doc << u" " << AttributeNames[(start + i) % std::size(AttributeNames)]
          << u"=\"";
      if (random.Below(3) == 0)
        doc << random.Below(1000000);
      else
        doc << random.Pick(AttributeValues);
      doc << u"\"";
    }
    if (item % 4 == 0)
      doc << u">item " << item << u"</item>\n";
    else
      doc << u"/>\n";
  }
  doc << u"</inventory>\n";
  return doc.Take();
}

// Mostly ASCII prose with accented Latin, Greek, Cyrillic, CJK and characters
// outside the BMP (surrogate pairs), plus a few references.
constexpr std::u16string_view Words[] = {
    u"the",       u"quick",  u"report", u"shows",      u"that",
    u"growth",    u"in",     u"every",  u"region",     u"remained",
    u"steady",    u"while",  u"costs",  u"fell",       u"and",
    u"demand",    u"rose",   u"across", u"café",       u"naïve",
    u"Straße",    u"über",   u"façade", u"Ærøskøbing", u"λόγος",
    u"Москва",    u"東京",   u"日本語", u"數據",       u"😀",
    u"𝄞",         u"𠀋",     u"🚀",      u"&amp;",      u"&#233;t&#xE9;",
    u"&#x1F600;", u"market", u"year",   u"of",         u"a",
    u"to",        u"with"};

// Paragraphs of about 4,000 units of plain ASCII words: no reference, no
// character beyond ASCII, so a scan runs from each paragraph's start to its
// end.
std::u16string MakeLongText(std::size_t bytes, Random& random) {
  constexpr std::u16string_view Plain[] = {
      u"the",    u"quick", u"report", u"shows", u"that",     u"growth",
      u"in",     u"every", u"region", u"while", u"costs",    u"fell",
      u"and",    u"rose",  u"across", u"market", u"year",    u"of"};
  Document doc;
  doc << u"<?xml version=\"1.0\"?>\n<book>\n";
  while (doc.Size() < bytes) {
    doc << u"<p>";
    for (std::size_t units = 0; units < 4000;) {
      const std::u16string_view word = random.Pick(Plain);
      doc << word << u" ";
      units += word.size() + 1;
    }
    doc << u"</p>\n";
  }
  doc << u"</book>\n";
  return doc.Take();
}

std::u16string MakeText(std::size_t bytes, Random& random) {
  Document doc;
  doc << u"<?xml version=\"1.0\"?>\n<book lang=\"mul\">\n";
  for (std::uint64_t chapter = 1; doc.Size() < bytes; ++chapter) {
    doc << u"<chapter n=\"" << chapter << u"\">\n<title>Chapter " << chapter
        << u" — Überblick</title>\n";
    for (int paragraph = 0; paragraph < 8; ++paragraph) {
      doc << u"<p>";
      std::size_t words = 150 + random.Below(350);
      for (std::size_t i = 0; i < words; ++i)
        doc << (i ? u" " : u"") << random.Pick(Words);
      doc << u".</p>\n";
    }
    doc << u"</chapter>\n";
  }
  doc << u"</book>\n";
  return doc.Take();
}

// Chains nested `nesting` deep under one root, as many as the size allows
// (at least one).
std::u16string MakeDeep(std::size_t bytes, std::size_t nesting,
                        Random& random) {
  Document doc;
  doc << u"<?xml version=\"1.0\"?>\n<deep>";
  do {
    for (std::size_t level = 1; level < nesting; ++level) {
      if (level % 100 == 0)
        doc << u"<d level=\"" << level << u"\">";
      else
        doc << u"<d>";
    }
    doc << u"leaf " << random.Below(1000);
    for (std::size_t level = 1; level < nesting; ++level) doc << u"</d>";
    doc << u"\n";
  } while (doc.Size() < bytes);
  doc << u"</deep>\n";
  return doc.Take();
}

// Comments, CDATA, processing instructions, internal entities, namespaces and
// xml:space, each several times per entry.
std::u16string MakeMixed(std::size_t bytes, Random& random) {
  Document doc;
  doc << u"<?xml version=\"1.0\"?>\n"
         u"<!DOCTYPE catalog [\n"
         u"  <!ENTITY company \"Example &amp; Sons\">\n"
         u"  <!ENTITY copy \"&#169;\">\n"
         u"  <!ENTITY note \"an internal entity's text\">\n"
         u"]>\n"
         u"<catalog xmlns=\"urn:example:catalog\" xmlns:x=\"urn:example:x\" "
         u"xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n"
         u"  <!-- generated for the benchmark -->\n"
         u"  <?render mode=\"fast\"?>\n";
  for (std::uint64_t id = 1; doc.Size() < bytes; ++id) {
    doc << u"  <entry x:id=\"e" << id << u"\" xlink:href=\"#e" << id + 1
        << u"\">\n    <!-- entry " << id << u" -->\n    <title>"
        << random.Pick(Cities) << u" by &company; &copy; 20"
        << 10 + random.Below(14)
        << u"</title>\n    <x:code><![CDATA[if (a < b && c > \"d\") { "
           u"return 'x'; }]]></x:code>\n    <?audit checked=\""
        << random.Below(2)
        << u"\"?>\n    <body xml:space=\"preserve\">  keep  these  "
           u"spaces  </body>\n    <pad xml:space=\"preserve\">   </pad>\n"
        << u"    <desc>Text with &note; and &#233;&#x4E2D; &lt;escaped&gt; "
        << random.Pick(Words)
        << u"</desc>\n    <note xmlns:y=\"urn:example:y\" y:level=\""
        << random.Below(5) << u"\"><y:part>" << random.Pick(Streets)
        << u"</y:part><!-- tail --></note>\n"
        << u"    <x:flags a=\"1\" b=\"&copy;\"/>\n  </entry>\n";
  }
  doc << u"</catalog>\n";
  return doc.Take();
}

constexpr std::u16string_view ShortNames[] = {
    u"a", u"b", u"c", u"id", u"k",  u"v",  u"x",  u"y",  u"n",  u"t",
    u"s", u"w", u"h", u"r",  u"on", u"to", u"at", u"px", u"ix", u"dt"};
constexpr std::u16string_view ShortValues[] = {
    u"1", u"0", u"y", u"no", u"ok", u"7f", u"&amp;", u"a&amp;b", u"x1", u"-"};

// Elements carrying 10 to 20 attributes of one or two letters each, about
// two in five of them empty and some values holding `&amp;`: the work per
// attribute, not per unit, dominates.
std::u16string MakeShortAttributes(std::size_t bytes, Random& random) {
  Document doc;
  doc << u"<?xml version=\"1.0\"?>\n<table>\n";
  for (std::uint64_t row = 1; doc.Size() < bytes; ++row) {
    std::size_t count = 10 + random.Below(11);
    std::size_t start = random.Below(std::size(ShortNames));
    doc << u"<r";
    for (std::size_t i = 0; i < count; ++i) {
      doc << u" " << ShortNames[(start + i) % std::size(ShortNames)] << u"=\"";
      if (random.Below(5) >= 2) doc << random.Pick(ShortValues);
      doc << u"\"";
    }
    doc << u"/>\n";
  }
  doc << u"</table>\n";
  return doc.Take();
}

}  // namespace

std::string_view CorpusName(Corpus corpus) {
  switch (corpus) {
    case Corpus::Records:
      return "records";
    case Corpus::Attributes:
      return "attributes";
    case Corpus::Text:
      return "text";
    case Corpus::Deep:
      return "deep";
    case Corpus::Mixed:
      return "mixed";
    case Corpus::ShortAttributes:
      return "short-attributes";
    case Corpus::Deep2000:
      return "deep-2000";
    case Corpus::LongText:
      return "long-text";
  }
  return "?";
}

std::u16string MakeCorpus(Corpus corpus, std::size_t utf8Bytes) {
  Random random(0x6765746364ull + static_cast<std::uint64_t>(corpus));
  switch (corpus) {
    case Corpus::Records:
      return MakeRecords(utf8Bytes, random);
    case Corpus::Attributes:
      return MakeAttributes(utf8Bytes, random);
    case Corpus::Text:
      return MakeText(utf8Bytes, random);
    case Corpus::Deep:
      return MakeDeep(utf8Bytes, 100000, random);
    case Corpus::Mixed:
      return MakeMixed(utf8Bytes, random);
    case Corpus::ShortAttributes:
      return MakeShortAttributes(utf8Bytes, random);
    case Corpus::Deep2000:
      return MakeDeep(utf8Bytes, 2000, random);
    case Corpus::LongText:
      return MakeLongText(utf8Bytes, random);
  }
  return {};
}

std::u16string MakeSmallDocument() {
  return u"<?xml version=\"1.0\"?>\n<record id=\"42\" type=\"customer\" "
         u"status=\"active\">\n  <name lang=\"en\">Ada Lovelace</name>\n"
         u"  <email kind=\"work\">ada@example.com</email>\n  <city "
         u"zip=\"10115\">Berlin</city>\n  <balance "
         u"currency=\"EUR\">1234.56</balance>\n</record>\n";
}

std::u16string MakeNested(std::size_t depth) {
  std::u16string doc;
  doc.reserve(depth * 7 + 1);
  for (std::size_t i = 0; i < depth; ++i) doc += u"<e>";
  for (std::size_t i = 0; i < depth; ++i) doc += u"</e>";
  return doc;
}

std::size_t CountCharacters(std::u16string_view text) {
  std::size_t count = 0;
  for (char16_t unit : text) count += unit < 0xDC00 || unit > 0xDFFF;
  return count;
}

}  // namespace getcode::bench
