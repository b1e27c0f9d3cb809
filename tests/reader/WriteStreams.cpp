// Writes the streams that the reader's C and Pascal hosts read, each with
// what the C++ reader makes of it, so that both are held to it record by
// record on the same units:
//
//   getcode_reader_stream_files DIR
//
// DIR (made when missing) gets streams.txt, which names the streams, one a
// line; NAME.units, a stream as UTF-16LE units; and NAME.records, the C++
// reader's reading of it, one line a record:
//
//   TAG DEPTH OFFSET NAME VALUE      N 2 23 30+1 -
//
// where a field is AT+LENGTH (unit offsets in the stream) or "-" when it has
// no units, and then one line for how the walk ended: "end OFFSET",
// "malformed OFFSET MESSAGE" or "ambiguous OFFSET MESSAGE".
#include <getcode.h>

#include <cstdio>
#include <filesystem>
#include <getcode_reader.hpp>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Corpora.h"
#include "ReaderStreams.h"

namespace {

using namespace getcode::bench;

struct NamedStream {
  std::string Name;
  std::u16string Units;
};

std::u16string Convert(const std::u16string& xml) {
  std::size_t needed = 0;
  GetCodeEx(xml.c_str(), nullptr, 0, &needed);
  std::u16string stream(needed, u'\0');
  if (!GetCodeEx(xml.c_str(), stream.data(), stream.size(), &needed))
    throw std::runtime_error("a document of the table does not convert");
  return stream;
}

// Short streams: every kind of record, fields of no units, surrogates, and
// a stream for each fault the reader names.
std::vector<NamedStream> ShortStreams() {
  return {
      {"every-kind", u"N000001aA000001x0000011N000001bT000002hiDN000001cDD"},
      {"empty-fields", u"N000001aA000001x000000A000000000000T00000212D"},
      // A hex escape takes every hex digit that follows: literals split.
      {"surrogates", u"N000002\xD83D\xDE00" u"A000001k000003\xD83D\xDE00"
                     u"xT000001\u00E9D"},
      {"lone-surrogate-name", u"N000001\xD83D" u"D"},
      {"empty", u""},
      {"unknown-tag", u"N000001aX"},
      {"unknown-tag-beyond-ascii", u"N000001a\u00E9"},
      {"prefix-not-digits", u"N00001xaD"},
      {"prefix-past-end", u"N0000"},
      {"field-past-end", u"N000005abD"},
      {"value-past-end", u"N000001aA000001x000009yD"},
      {"end-without-start", u"D"},
      {"attribute-outside", u"A000001x000001y"},
      {"text-outside", u"T000001x"},
      {"text-beside-children", u"N000001aN000001bDT000001xD"},
      {"element-beside-text", u"N000001aT000001xN000001bDD"},
      {"second-text", u"N000001aT000001xT000001yD"},
      {"attribute-after-content", u"N000001aN000001bDA000001x000000D"},
      {"unclosed", u"N000001aN000001bD"},
      {"data-after-end", u"N000001aDD"},
  };
}

// What the library writes: the benchmark's corpora, a mixed document, and
// fields wide enough for prefixes of seven digits.
std::vector<NamedStream> LibraryStreams() {
  std::vector<NamedStream> streams;
  for (Corpus corpus : AllCorpora)
    streams.push_back({"corpus-" + std::string(CorpusName(corpus)),
                       Convert(MakeCorpus(corpus, 200'000))});
  streams.push_back(
      {"mixed-document",
       Convert(u"<?xml version='1.0'?>\n<!-- c --><r xmlns:p='u' p:k='&amp;'>"
               u"\n <p:e a='' b='\r\n'>text &lt;here&gt;</p:e>\n <e/><e> </e>"
               u"<m>one<!-- x -->two</m><s xml:space='preserve'> </s></r>")});
  streams.push_back(
      {"wide-text", Convert(u"<a>7" + std::u16string(999'999, u'x') + u"</a>")});
  streams.push_back(
      {"wide-attribute",
       Convert(u"<r n" + std::u16string(1'000'000, u'm') + u"='123" +
               std::u16string(1'200'000, u'v') + u"'><c>" +
               std::u16string(2'000'000, u'5') + u"</c></r>")});
  return streams;
}

// The families built to make readings fork, whole and broken.
std::vector<NamedStream> ForkingStreams() {
  std::vector<NamedStream> streams;
  for (int forks = 1; forks <= 3; ++forks)
    streams.push_back({"forking-" + std::to_string(forks),
                       ForkingStream(forks, 1000)});
  std::u16string cut = ForkingStream(3, 1000);
  cut.pop_back();
  streams.push_back({"forking-3-cut", cut});
  std::u16string broken = ForkingStream(3, 1000);
  broken[broken.size() / 2] = u'X';
  streams.push_back({"forking-3-broken", broken});
  streams.push_back({"numeric-2", NumericStream(2)});
  streams.push_back({"numeric-2-letters", NumericStream(2, false)});
  streams.push_back({"ambiguous", AmbiguousStream(1'200'000)});
  std::u16string ambiguousCut = AmbiguousStream(1'200'000);
  ambiguousCut.pop_back();
  streams.push_back({"ambiguous-cut", ambiguousCut});
  streams.push_back({"fork-free", ForkFreeStream(100'000)});
  return streams;
}

std::string Field(std::u16string_view stream, std::u16string_view field) {
  if (field.empty()) return "-";
  return std::to_string(field.data() - stream.data()) + "+" +
         std::to_string(field.size());
}

std::string Reading(std::u16string_view stream) {
  std::string lines;
  getcode::CodeReader reader(stream);
  while (auto record = reader.Next()) {
    lines += "NATD"[static_cast<int>(record->Kind)];
    lines += ' ' + std::to_string(record->Depth) + ' ' +
             std::to_string(record->Offset) + ' ' +
             Field(stream, record->Name) + ' ' + Field(stream, record->Value) +
             '\n';
  }
  if (const auto& fault = reader.Fault())
    lines += (fault->Ambiguous ? "ambiguous " : "malformed ") +
             std::to_string(fault->Offset) + ' ' + fault->Message + '\n';
  else
    lines += "end " + std::to_string(reader.Offset()) + '\n';
  return lines;
}

void Write(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) !=
                   bytes.size() || std::fclose(file) != 0)
    throw std::runtime_error("cannot write " + path);
}

std::string Utf16Le(std::u16string_view units) {
  std::string bytes;
  bytes.reserve(2 * units.size());
  for (char16_t unit : units) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  try {
    std::filesystem::create_directories(dir);
    std::string index;
    for (auto make : {ShortStreams, LibraryStreams, ForkingStreams})
      for (const NamedStream& stream : make()) {
        Write(dir + "/" + stream.Name + ".units", Utf16Le(stream.Units));
        Write(dir + "/" + stream.Name + ".records", Reading(stream.Units));
        index += stream.Name + '\n';
      }
    Write(dir + "/streams.txt", index);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
