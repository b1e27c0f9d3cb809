#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace getcode::bench {

// The kinds of document the benchmark converts; each stresses one part of
// the work (element events, attributes, long text, depth, the rarer nodes).
// Deep2000 nests as deep as real documents go, and LongText holds
// paragraphs of plain ASCII 4,000 units long, where the wider text scan
// pays; neither is among AllCorpora, whose every user (libxml2's namespace
// walk among them) would pay for them.
enum class Corpus {
  Records,
  Attributes,
  Text,
  Deep,
  Mixed,
  ShortAttributes,
  Deep2000,
  LongText
};

inline constexpr Corpus AllCorpora[] = {
    Corpus::Records, Corpus::Attributes, Corpus::Text,
    Corpus::Deep,    Corpus::Mixed,      Corpus::ShortAttributes};

std::string_view CorpusName(Corpus corpus);

// A well-formed document of about `utf8Bytes` bytes when written as UTF-8,
// held as UTF-16. The same arguments give the same document on every run.
std::u16string MakeCorpus(Corpus corpus, std::size_t utf8Bytes);

// One record of the records corpus as a document of its own, about 200
// units: what hosts that convert many small documents pass.
std::u16string MakeSmallDocument();

// <e><e>...</e></e> nested `depth` elements deep.
std::u16string MakeNested(std::size_t depth);

// Unicode characters, counting a surrogate pair once.
std::size_t CountCharacters(std::u16string_view text);

}  // namespace getcode::bench
