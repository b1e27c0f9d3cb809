// Converts every document of the W3C conformance suite's catalogues, XML 1.1
// ones too, by both routes: the fast converter first, and the engine walk
// alone. Whatever the document, the two must leave the same output, size,
// outcome and place of the fault; and a document the fast converter takes
// must give the engine's stream. Every file's bytes fed to a stream in
// pieces, by the parser alone and rereadable, must give the bytes entry's
// answer. Fails on any difference.
//   conformance_routes SUITE_FOLDER TESTS.tsv
#include <boundary/Convert.h>
#include <boundary/ConvertBytes.h>
#include <fast/FastConverter.h>
#include <stream/ByteStream.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../Printable.h"
#include "CatalogueFile.h"
#include "FileDecoding.h"

namespace conformance {
namespace {

using getcode::Route;
using getcode::test::Printable;

constexpr std::size_t GuardUnits = 8;
constexpr char16_t Guard = u'\xFFFF';

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error(file.string() + ": cannot open");
  return {std::istreambuf_iterator<char>(in), {}};
}

// What a caller sees of one conversion: measured, then written into an area
// of exactly the measured size followed by guard units.
struct Seen {
  bool Complete = false;
  std::size_t Measured = 0, Needed = 0;
  std::u16string Area;  // the measured size and the guard after it
  GetCodeLocation Fault{};

  bool operator==(const Seen& other) const {
    return Complete == other.Complete && Measured == other.Measured &&
           Needed == other.Needed && Area == other.Area &&
           Fault.Line == other.Fault.Line &&
           Fault.Column == other.Fault.Column &&
           Fault.Offset == other.Fault.Offset;
  }
};

Seen ConvertBy(const std::u16string& text, Route route) {
  Seen seen;
  getcode::Convert(text.c_str(), nullptr, 0, &seen.Measured, route);
  seen.Area.assign(seen.Measured + GuardUnits, Guard);
  seen.Complete =
      getcode::Convert(text.c_str(), seen.Area.data(), seen.Measured,
                       &seen.Needed, route, &seen.Fault);
  return seen;
}

std::string Describe(const Seen& seen) {
  return std::string(seen.Complete ? "a stream" : "no stream") + ", measured " +
         std::to_string(seen.Measured) + ", needed " +
         std::to_string(seen.Needed) + ", fault at line " +
         std::to_string(seen.Fault.Line) + " column " +
         std::to_string(seen.Fault.Column) + ": " + Printable(seen.Area);
}

struct Tally {
  std::size_t Compared = 0, NotDecoded = 0, Taken = 0, Streamed = 0;
  std::vector<std::string> Differences;
};

void Collect(void* context, const char16_t* units, std::size_t count) {
  static_cast<std::u16string*>(context)->append(units, count);
}

// The file's bytes in pieces of each size, by both routes of a stream,
// against the bytes entry: status, place, byte offset, and the stream or
// the report. Small files are the suite's: the rereadable route holds them
// whole and never asks for them again.
void CompareStreamed(const std::string& name, const std::string& bytes,
                     Tally& tally) {
  ++tally.Streamed;
  GetCodeResult whole{};
  whole.Size = sizeof whole;
  getcode::ConvertBytes(bytes.data(), bytes.size(), nullptr, 0, &whole);
  std::u16string written(whole.Needed, u'#');
  getcode::ConvertBytes(bytes.data(), bytes.size(), written.data(),
                        written.size(), &whole);
  for (bool rereadable : {false, true})
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
      std::u16string pieces;
      getcode::ByteStream stream(Collect, &pieces, rereadable);
      for (std::size_t at = 0; at < bytes.size(); at += piece)
        stream.Write(std::string_view(bytes).substr(at, piece));
      const getcode::StreamOutcome got = stream.Finish();
      const bool same =
          got.Status == whole.Status && got.EngineError == whole.EngineError &&
          got.Needed == whole.Needed && got.Where.Line == whole.Location.Line &&
          got.Where.Column == whole.Location.Column &&
          got.Where.Offset == whole.Location.Offset &&
          got.ByteOffset == whole.ByteOffset &&
          (whole.Status == GETCODE_CONVERTED ? pieces == written
                                             : got.Report.View() == written);
      if (!same)
        tally.Differences.push_back(
            name + ": streamed in pieces of " + std::to_string(piece) +
            (rereadable ? ", rereadable," : "") + " gives status " +
            std::to_string(got.Status) + " at line " +
            std::to_string(got.Where.Line) + ", byte " +
            std::to_string(got.ByteOffset) + ": " +
            Printable(whole.Status == GETCODE_CONVERTED
                          ? pieces
                          : std::u16string(got.Report.View())) +
            "\n    whole bytes: status " + std::to_string(whole.Status) +
            " at line " + std::to_string(whole.Location.Line) + ", byte " +
            std::to_string(whole.ByteOffset) + ": " + Printable(written));
    }
}

void Compare(const std::string& name, const std::u16string& text,
             Tally& tally) {
  ++tally.Compared;
  Seen engine = ConvertBy(text, Route::EngineOnly);
  Seen fastFirst = ConvertBy(text, Route::FastFirst);
  if (!(fastFirst == engine))
    tally.Differences.push_back(
        name + ": the routes differ\n    fast first: " + Describe(fastFirst) +
        "\n    engine:     " + Describe(engine));

  // The fast converter alone, in the engine's room: a longer stream shows
  // as a longer count.
  std::u16string area(engine.Measured + GuardUnits, Guard);
  getcode::CodeWriter writer(area.data(), engine.Measured);
  if (!getcode::ConvertFast(text.c_str(), writer).Converted()) return;
  ++tally.Taken;
  std::u16string_view fast(area.data(),
                           std::min(writer.WritePos(), engine.Measured));
  if (!engine.Complete || writer.WritePos() != engine.Measured ||
      fast != std::u16string_view(engine.Area).substr(0, engine.Measured))
    tally.Differences.push_back(name + ": taken by the fast converter as " +
                                std::to_string(writer.WritePos()) +
                                " units: " + Printable(fast) +
                                "\n    engine: " + Describe(engine));
}

int Run(const std::filesystem::path& suite, const std::filesystem::path& list) {
  Tally tally;
  std::set<std::string> seenPaths;
  for (const CatalogueEntry& entry : ReadCatalogueFile(list)) {
    if (!seenPaths.insert(entry.Path).second) continue;
    std::u16string text;
    const std::string bytes = ReadBytes(suite / entry.Path);
    CompareStreamed(entry.Id + " (" + entry.Path + ")", bytes, tally);
    try {
      text = xml2code::DecodeXmlFile(bytes).Units;
    } catch (const xml2code::DecodingError&) {
      ++tally.NotDecoded;  // no text to hand to either route
      continue;
    }
    Compare(entry.Id + " (" + entry.Path + ")", text, tally);
  }
  std::cout << "documents: " << seenPaths.size()
            << ", compared on both routes: " << tally.Compared
            << ", not decoded: " << tally.NotDecoded
            << ", taken by the fast converter: " << tally.Taken
            << ", streamed: " << tally.Streamed << '\n'
            << "differences: " << tally.Differences.size() << '\n';
  for (const std::string& difference : tally.Differences)
    std::cout << "  " << difference << '\n';
  // Every document must have reached the routes but those that cannot be
  // text, or the catalogues were misread.
  if (tally.Compared == 0 || tally.Compared < seenPaths.size() / 2) {
    std::cout << "too few documents compared\n";
    return 1;
  }
  return tally.Differences.empty() ? 0 : 1;
}

}  // namespace
}  // namespace conformance

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: " << argv[0] << " SUITE_FOLDER TESTS.tsv\n";
    return 2;
  }
  try {
    return conformance::Run(argv[1], argv[2]);
  } catch (const std::exception& error) {
    std::cerr << argv[0] << ": " << error.what() << '\n';
    return 2;
  }
}
