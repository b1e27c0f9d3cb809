// Documents with a document type, generated, then one edit away from each and
// cut short, through both routes: the route that tries the fast converter
// first must leave exactly what the engine alone leaves, outcome and area,
// at every capacity. GETCODE_GENERATOR_DOCUMENTS and GETCODE_GENERATOR_SEED
// in the environment change the run.
#include <FileDecoding.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "../Printable.h"
#include "DtdDocumentMaker.h"
#include "GeneratedDocuments.h"
#include "RouteComparison.h"

namespace getcode::test {
namespace {

constexpr std::size_t DefaultDocuments = 100'000;
constexpr std::uint64_t DefaultSeed = 20261217;
constexpr std::size_t MostShown = 3;

std::uint64_t FromEnvironment(const char* name, std::uint64_t fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::stoull(value) : fallback;
}

TEST(DtdGenerator, RoutesAgreeOnGeneratedDocuments) {
  const std::size_t count =
      FromEnvironment("GETCODE_GENERATOR_DOCUMENTS", DefaultDocuments);
  const std::uint64_t seed =
      FromEnvironment("GETCODE_GENERATOR_SEED", DefaultSeed);
  GeneratedDocuments documents(seed);
  std::size_t compared = 0, converted = 0, taken = 0, shown = 0;
  while (compared < count && shown < MostShown) {
    const std::u16string document = documents.Next();
    // One in four also at the small capacities, where the short report
    // replaces the stream.
    const Comparison comparison = CompareRoutes(document, compared % 4 == 0);
    ++compared;
    converted += comparison.Converted;
    taken += TakenFast(document);
    if (comparison.Difference) {
      ++shown;
      ADD_FAILURE() << "document " << compared - 1 << " of seed " << seed
                    << ": " << comparison.Difference->Kind << "\n"
                    << comparison.Difference->Description;
    }
  }
  std::printf(
      "seed %llu: compared %zu documents (%zu generated), %zu "
      "converted, %zu taken by the fast converter\n",
      static_cast<unsigned long long>(seed), compared, documents.Generated(),
      converted, taken);
  if (shown == MostShown) return;  // stopped early: the shares mean nothing
  // Streams, and documents the fast converter takes whole, must be common,
  // or the run compares little.
  EXPECT_GT(converted, count / 10);
  EXPECT_GT(taken, count / 10);
}

// Whether `word` stands in `document` between white space or markup.
bool HasWord(std::u16string_view document, std::u16string_view word) {
  auto apart = [](char16_t unit) {
    return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r' ||
           unit == u'(' || unit == u'"' || unit == u'\'';
  };
  for (std::size_t at = document.find(word); at != document.npos;
       at = document.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    if (at > 0 && apart(document[at - 1]) && end < document.size() &&
        apart(document[end]))
      return true;
  }
  return false;
}

// The generator reaches every form it is there for: each attribute type and
// default, each kind of entity and reference, the faults already met.
TEST(DtdGenerator, DocumentsHoldEveryForm) {
  const std::u16string_view words[] = {
      u"CDATA",    u"ID",        u"IDREF",      u"IDREFS",   u"ENTITY",
      u"ENTITIES", u"NMTOKEN",   u"NMTOKENS",   u"NOTATION", u"#REQUIRED",
      u"#IMPLIED", u"#FIXED",    u"SYSTEM",     u"PUBLIC",   u"NDATA",
      u"%",        u"<!ELEMENT", u"<!NOTATION", u"<!ATTLIST"};
  const std::u16string_view pieces[] = {u"(a|b|tok)",
                                        u"(default|preserve)",
                                        u"standalone=\"yes\"",
                                        u"standalone='no'",
                                        u"xmlns:p",
                                        u"xml:space",
                                        u"&#38;#60;",
                                        u"&#38;#x",
                                        u"6;&#38;#x",
                                        u"&#38;#x6",
                                        u"&#x1F600;",
                                        u"\xD83D\xDE00",
                                        u"\xD800",
                                        u"\r\n",
                                        u"<!-- d -->",
                                        u"<?pi in subset?>",
                                        u"%pe;"};
  std::vector<bool> hasWord(std::size(words)), hasPiece(std::size(pieces));
  // A long default stored before an entity whose value holds an unfinished
  // reference: what read past a stored text's end.
  bool longDefaultThenUnfinished = false;
  DtdDocumentMaker maker(
      FromEnvironment("GETCODE_GENERATOR_SEED", DefaultSeed));
  const std::u16string longDefault(500, u'x');
  for (int i = 0; i < 20'000; ++i) {
    const std::u16string document = maker.Make();
    for (std::size_t w = 0; w < std::size(words); ++w)
      if (!hasWord[w]) hasWord[w] = HasWord(document, words[w]);
    for (std::size_t p = 0; p < std::size(pieces); ++p)
      if (!hasPiece[p]) hasPiece[p] = document.find(pieces[p]) != document.npos;
    const std::size_t at = document.find(longDefault);
    const std::size_t unfinished =
        at == document.npos ? at : document.find(u"&#38;#x6", at);
    if (unfinished != document.npos) {
      // In an entity's value: the last declaration before it is an entity's.
      const std::size_t entity = document.rfind(u"<!ENTITY", unfinished);
      longDefaultThenUnfinished |= entity != document.npos && entity > at &&
                                   document.find(u'<', entity + 1) > unfinished;
    }
  }
  for (std::size_t w = 0; w < std::size(words); ++w)
    EXPECT_TRUE(hasWord[w]) << "never the word " << Printable(words[w]);
  for (std::size_t p = 0; p < std::size(pieces); ++p)
    EXPECT_TRUE(hasPiece[p]) << "never " << Printable(pieces[p]);
  EXPECT_TRUE(longDefaultThenUnfinished);
}

TEST(DtdGenerator, SameSeedSameDocuments) {
  GeneratedDocuments first(7), second(7), other(8);
  bool differsFromOther = false;
  for (int i = 0; i < 200; ++i) {
    const std::u16string document = first.Next();
    ASSERT_EQ(document, second.Next()) << "document " << i;
    differsFromOther |= document != other.Next();
  }
  EXPECT_TRUE(differsFromOther);
}

// The documents that showed the fast converter's faults with a document
// type, kept as UTF-8 files, each through both routes.
std::vector<std::string> FixtureNames() {
  std::vector<std::string> names;
  for (const auto& entry :
       std::filesystem::directory_iterator(GETCODE_DTD_FIXTURES))
    if (entry.path().extension() == ".xml")
      names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

class DtdFixture : public testing::TestWithParam<std::string> {};

TEST_P(DtdFixture, RoutesAgree) {
  const std::filesystem::path file =
      std::filesystem::path(GETCODE_DTD_FIXTURES) / (GetParam() + ".xml");
  std::ifstream in(file, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  ASSERT_FALSE(bytes.empty()) << file;
  const std::u16string document = xml2code::DecodeXmlFile(bytes).Units;
  const Comparison comparison = CompareRoutes(document, true);
  EXPECT_FALSE(comparison.Difference) << comparison.Difference->Kind << "\n"
                                      << comparison.Difference->Description;
}

INSTANTIATE_TEST_SUITE_P(Files, DtdFixture, testing::ValuesIn(FixtureNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace getcode::test
