// One conversion of one corpus, for counting instructions with
//   valgrind --tool=callgrind --toggle-collect=Measured ...
// Only Measured is counted, not the corpus generation.
//   instruction_count CORPUS MB METHOD
// METHOD: getcode (the library as exported), engine (the engine walk alone,
// as the library converted everything before the fast path), bytes
// (GetCodeFromBytes on the document as UTF-8), stream and stream-parser (the
// streaming entry on the same bytes written 64 KiB at a time, rereadable or
// by the parser alone), bare-chunked, bare-whole, libxml2, pugixml or memcpy
// (the UTF-16 text copied into an area of its size, made before Measured);
// where RapidXML is installed also the parse-only peers pugixml-inplace
// (parse_default), pugixml-inplace-minimal (parse_minimal) and rapidxml
// (parse<0>), given the document as UTF-8 in a buffer copied before Measured.
// CORPUS: a name of Corpora.h (records, attributes, text, deep, mixed,
// short-attributes, deep-2000, long-text), or `small`, a document of 242 units,
// converted MB times, or `small-attlist`, the same with a document type
// declaration whose attribute list gives three elements of it an attribute
// with a default.
#include <boundary/Convert.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "BareEngine.h"
#include "Corpora.h"
#include "Utf8.h"
#include "getcode.h"
#include "peers/Libxml2Peer.h"
#include "peers/PugixmlPeer.h"

#ifdef GETCODE_BENCH_INPLACE_PEERS
#include <pugixml.hpp>

#include "peers/InPlacePeers.h"
#endif

using namespace getcode::bench;

// The UTF-8 copy an in-place peer takes apart, made outside Measured.
std::string Utf8Copy(std::string_view method, const std::u16string& xml) {
  if (method == "bytes" || method.starts_with("stream")) return ToUtf8(xml);
#ifdef GETCODE_BENCH_INPLACE_PEERS
  if (method.starts_with("pugixml-inplace") || method == "rapidxml")
    return ToUtf8(xml);
#endif
  (void)method;
  (void)xml;
  return {};
}

// The small document with attribute defaults declared for three of its
// elements, none of which gives the attribute itself.
std::u16string WithAttributeDefaults(std::u16string xml) {
  std::size_t end = xml.find(u"?>");
  xml.insert(end == std::u16string::npos ? 0 : end + 2,
             u"\n<!DOCTYPE record [\n"
             u"  <!ATTLIST record version CDATA \"1.0\">\n"
             u"  <!ATTLIST name script CDATA \"Latn\">\n"
             u"  <!ATTLIST balance precision CDATA \"2\">\n]>");
  return xml;
}

// Counts the pieces only: what is measured is the entry, not its host.
void GETCODE_CALL TakePiece(void* context, const char16_t* units,
                           std::size_t count) {
  auto& output = *static_cast<std::vector<char16_t>*>(context);
  if (count > 0) output[0] = units[count - 1];
}

// The stream entry as a host that reads a file calls it.
bool Streamed(const std::string& utf8, bool rereadable,
              std::vector<char16_t>& output) {
  GetCodeStreamOptions options{};
  options.Size = sizeof options;
  options.Input = GETCODE_INPUT_BYTES;
  options.Piece = TakePiece;
  options.Context = &output;
  options.Rereadable = rereadable;
  GetCodeStream* stream = GetCodeStreamCreate(&options);
  constexpr std::size_t Piece = 64 * 1024;
  for (std::size_t at = 0; at < utf8.size(); at += Piece)
    GetCodeStreamWrite(stream, utf8.data() + at,
                       std::min(Piece, utf8.size() - at));
  GetCodeStreamResult result{};
  result.Size = sizeof result;
  bool converted = GetCodeStreamFinish(stream, nullptr, 0, &result);
  GetCodeStreamFree(stream);
  return converted;
}

extern "C" __attribute__((noinline)) bool Measured(
    std::string_view method, const std::u16string& xml, std::string& utf8,
    std::vector<char16_t>& output, std::u16string& peerOutput) {
#ifdef GETCODE_BENCH_INPLACE_PEERS
  if (method == "pugixml-inplace")
    return PugixmlInPlace(pugi::parse_default).Parse(utf8.data(), utf8.size());
  if (method == "pugixml-inplace-minimal")
    return PugixmlInPlace(pugi::parse_minimal).Parse(utf8.data(), utf8.size());
  if (method == "rapidxml") return RapidxmlInPlace().Parse(utf8.data());
#endif
  if (method == "bytes") {
    GetCodeResult result{};
    result.Size = sizeof result;
    return GetCodeFromBytes(utf8.data(), utf8.size(), output.data(),
                            output.size(), &result);
  }
  if (method == "stream") return Streamed(utf8, true, output);
  if (method == "stream-parser") return Streamed(utf8, false, output);
  if (method == "getcode") return GetCode(xml.c_str(), output.data());
  if (method == "engine")
    return getcode::Convert(xml.c_str(), output.data(), output.size(), nullptr,
                            getcode::Route::EngineOnly);
  if (method == "memcpy") {
    std::memcpy(output.data(), xml.data(), xml.size() * sizeof(char16_t));
    return true;
  }
  if (method == "bare-chunked") return BareParseChunked(xml);
  if (method == "bare-whole") return BareParseWhole(xml);
  if (method == "libxml2") Libxml2Code(xml, peerOutput);
  if (method == "pugixml") PugixmlCode(xml, peerOutput);
  return !peerOutput.empty();
}

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s CORPUS MB METHOD\n", argv[0]);
    return 2;
  }
  const std::string_view corpus = argv[1];
  if (corpus == "small" || corpus == "small-attlist") {
    std::u16string xml = corpus == "small"
                             ? MakeSmallDocument()
                             : WithAttributeDefaults(MakeSmallDocument());
    std::size_t needed = 0;
    GetCodeEx(xml.c_str(), nullptr, 0, &needed);
    std::vector<char16_t> output(std::max(xml.size() * 4, needed));
    std::u16string peerOutput;
    unsigned long calls = std::strtoul(argv[2], nullptr, 10);
    const std::string pristine = Utf8Copy(argv[3], xml);
    std::vector<std::string> copies(calls, pristine);
    bool ok = true;
    for (unsigned long i = 0; i < calls; ++i)
      ok &= Measured(argv[3], xml, copies[i], output, peerOutput);
    std::printf("%s x %lu %s: %zu units, stream %zu units, %s\n", argv[1],
                calls, argv[3], xml.size(), needed, ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
  }
  for (Corpus corpus : {Corpus::Records, Corpus::Attributes, Corpus::Text,
                        Corpus::Deep, Corpus::Mixed, Corpus::ShortAttributes,
                        Corpus::Deep2000, Corpus::LongText}) {
    if (CorpusName(corpus) != argv[1]) continue;
    std::u16string xml =
        MakeCorpus(corpus, std::strtoul(argv[2], nullptr, 10) * 1000 * 1000);
    std::size_t needed = 0;
    GetCodeEx(xml.c_str(), nullptr, 0, &needed);
    std::vector<char16_t> output(std::max(xml.size(), needed));
    std::u16string peerOutput;
    std::string utf8 = Utf8Copy(argv[3], xml);
    bool ok = Measured(argv[3], xml, utf8, output, peerOutput);
    std::printf(
        "%s %s MB %s: %zu units, %zu characters, stream %zu units, %s\n",
        argv[1], argv[2], argv[3], xml.size(), CountCharacters(xml), needed,
        ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
  }
  std::fprintf(stderr, "unknown corpus %s\n", argv[1]);
  return 2;
}
