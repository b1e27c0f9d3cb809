// Every XML file the machine's packages installed, converted by the library
// and by an independent parser (libxml2, walked by the same rules): where
// both accept a document, the streams must be the same.
#include <FileDecoding.h>
#include <InstalledDocuments.h>
#include <getcode.h>
#include <gtest/gtest.h>
#include <peers/Libxml2Peer.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using getcode::test::InstalledXmlFiles;

// The library's stream, or an empty text when it gives a report.
std::u16string LibraryCode(const std::u16string& text) {
  std::size_t needed = 0;
  GetCodeEx(text.c_str(), nullptr, 0, &needed);
  std::u16string out(needed, u'\0');
  if (!GetCodeEx(text.c_str(), out.data(), out.size(), &needed)) return {};
  return out;
}

TEST(SystemDocuments, SameStreamAsAnIndependentParser) {
  std::size_t compared = 0, bothRejected = 0, onlyLibraryAccepted = 0,
              onlyPeerAccepted = 0, undecodable = 0;
  for (const fs::path& file : InstalledXmlFiles()) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    std::u16string text;
    try {
      text = xml2code::DecodeXmlFile(bytes).Units;
    } catch (const xml2code::DecodingError&) {
      ++undecodable;
      continue;
    }
    std::u16string ours = LibraryCode(text);
    std::u16string peer = getcode::bench::Libxml2OracleCode(text);
    if (ours.empty() || peer.empty()) {
      if (ours.empty() && peer.empty())
        ++bothRejected;
      else if (ours.empty())
        ++onlyPeerAccepted;
      else
        ++onlyLibraryAccepted;
      continue;
    }
    ++compared;
    if (ours != peer) {
      std::size_t at = 0;
      while (at < ours.size() && at < peer.size() && ours[at] == peer[at]) ++at;
      ADD_FAILURE() << file << ": streams differ from unit " << at;
    }
  }
  std::printf(
      "compared %zu, both rejected %zu, only libxml2 accepted %zu, only the "
      "library accepted %zu, undecodable %zu\n",
      compared, bothRejected, onlyPeerAccepted, onlyLibraryAccepted,
      undecodable);
  EXPECT_GT(compared, 0u) << "no installed XML file to compare";
}

}  // namespace
