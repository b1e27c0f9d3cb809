// The reader through each door, on streams of each family at four lengths,
// each twice the last: the C++ reader of getcode_reader.hpp and the C
// interface of the library (GetCodeReaderNext), which runs the same reader.
// Linear time shows as a time per unit that stays level as the length
// doubles. bench/reader_doubling.sh adds the Pascal unit's TGetCodeReader.
//
//   getcode_reader_doubling [--write DIR]
//
// Prints one line a stream: family, units, then the median ns per unit of
// five reads through C++ and through C. With --write it also writes each
// stream to DIR/NAME.units (UTF-16LE) and names them in DIR/streams.txt,
// with their family and length, for the Pascal program. Exits 1 when the two
// doors read a stream differently.
#include <getcode.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <getcode_reader.hpp>
#include <string>
#include <vector>

#include "Corpora.h"
#include "Median.h"
#include "ReaderStreams.h"

namespace {

using namespace getcode::bench;

struct Family {
  const char* Name;
  std::function<std::u16string(int)> Make;  // of length about 2^step
};

std::u16string Convert(const std::u16string& xml) {
  std::size_t needed = 0;
  GetCodeEx(xml.c_str(), nullptr, 0, &needed);
  std::u16string stream(needed, u'\0');
  GetCodeEx(xml.c_str(), stream.data(), stream.size(), &needed);
  return stream;
}

// Records read, so that no door's walk can be skipped as unused.
std::size_t ReadCpp(std::u16string_view stream) {
  std::size_t records = 0;
  getcode::CodeReader reader(stream);
  while (reader.Next()) ++records;
  return records;
}

std::size_t ReadC(std::u16string_view stream) {
  std::size_t records = 0;
  GetCodeReader* reader = GetCodeReaderCreate(stream.data(), stream.size());
  GetCodeRecord record;
  while (GetCodeReaderNext(reader, &record) == GETCODE_READ_RECORD) ++records;
  GetCodeReaderFree(reader);
  return records;
}

double NanosecondsPerUnit(std::u16string_view stream,
                          std::size_t (*read)(std::u16string_view),
                          std::size_t& records) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> rounds;
  for (int i = 0; i < 5; ++i) {
    auto start = Clock::now();
    records = read(stream);
    rounds.push_back(std::chrono::duration<double, std::nano>(Clock::now() -
                                                              start)
                         .count());
  }
  return MedianOf(rounds) / static_cast<double>(stream.size());
}

void Write(const std::string& path, std::u16string_view units) {
  std::string bytes;
  bytes.reserve(2 * units.size());
  for (char16_t unit : units) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
    dir = argv[2];
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: %s [--write DIR]\n", argv[0]);
    return 2;
  }
  // Steps 0 to 3 double the length; the forking family doubles its forks,
  // whose readings stay apart at different depths to the end.
  const Family families[] = {
      {"forking", [](int step) { return ForkingStream(2 << step, 0); }},
      {"numeric", [](int step) { return NumericStream(8u << step); }},
      {"ambiguous",
       [](int step) { return AmbiguousStream(std::size_t{2'000'000} << step); }},
      {"fork-free",
       [](int step) { return ForkFreeStream(std::size_t{2'000'000} << step); }},
      {"corpus-records",
       [](int step) {
         return Convert(
             MakeCorpus(Corpus::Records, std::size_t{2'000'000} << step));
       }},
  };
  std::string index;
  bool differ = false;
  std::printf("%-16s %10s %12s %12s\n", "stream", "units", "C++ ns/unit",
              "C ns/unit");
  for (const Family& family : families) {
    for (int step = 0; step < 4; ++step) {
      const std::u16string stream = family.Make(step);
      std::size_t cppRecords = 0, cRecords = 0;
      double cpp = NanosecondsPerUnit(stream, ReadCpp, cppRecords);
      double c = NanosecondsPerUnit(stream, ReadC, cRecords);
      differ = differ || cppRecords != cRecords;
      const std::string name =
          std::string(family.Name) + "-" + std::to_string(step);
      std::printf("%-16s %10zu %12.2f %12.2f\n", name.c_str(), stream.size(),
                  cpp, c);
      if (!dir.empty()) {
        Write(dir + "/" + name + ".units", stream);
        index += name + "\n";
      }
    }
  }
  if (!dir.empty()) {
    std::FILE* file = std::fopen((dir + "/streams.txt").c_str(), "wb");
    if (file) {
      std::fputs(index.c_str(), file);
      std::fclose(file);
    }
  }
  if (differ) std::fprintf(stderr, "the C++ and C readers differ\n");
  return differ ? 1 : 0;
}
