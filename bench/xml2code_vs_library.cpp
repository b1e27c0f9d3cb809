// The other side of bench/xml2code_vs_library.sh: writes a corpus as a UTF-8
// file, and converts a UTF-8 file with one GetCodeEx call, as a program using
// the library directly would.
//   xml2code_vs_library make CORPUS MB FILE    records, attributes, text, ...
//   xml2code_vs_library convert FILE OUTPUT    prints the call's seconds,
//                                              the text's and the stream's
//                                              units
#include <iconv.h>
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "Corpora.h"
#include "Utf8.h"
#include "getcode.h"

namespace {

using namespace getcode::bench;

std::string ReadFile(const char* file) {
  std::FILE* in = std::fopen(file, "rb");
  if (!in) {
    std::perror(file);
    std::exit(1);
  }
  std::fseek(in, 0, SEEK_END);
  std::string bytes(static_cast<std::size_t>(std::ftell(in)), '\0');
  std::rewind(in);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
  std::fclose(in);
  return bytes;
}

void AdviseLargePages(void* area, std::size_t bytes) {
  constexpr std::uintptr_t Large = std::uintptr_t{1} << 21;
  auto start = reinterpret_cast<std::uintptr_t>(area);
  std::uintptr_t first = (start + Large - 1) & ~(Large - 1);
  std::uintptr_t end = (start + bytes) & ~(Large - 1);
  if (end > first)
    madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

std::u16string FromUtf8(const std::string& bytes) {
  iconv_t converter = iconv_open("UTF-16LE", "UTF-8");
  std::u16string text(bytes.size() + 1, u'\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  char* out = reinterpret_cast<char*>(text.data());
  std::size_t outLeft = text.size() * 2;
  if (iconv(converter, &in, &inLeft, &out, &outLeft) ==
      static_cast<std::size_t>(-1)) {
    std::perror("iconv");
    std::exit(1);
  }
  iconv_close(converter);
  text.resize(text.size() - outLeft / 2);
  return text;
}

int Make(const std::string& name, std::size_t megabytes, const char* file) {
  for (Corpus corpus : AllCorpora) {
    if (CorpusName(corpus) != name) continue;
    std::string bytes = ToUtf8(MakeCorpus(corpus, megabytes * 1000000));
    std::ofstream(file, std::ios::binary).write(bytes.data(), bytes.size());
    return 0;
  }
  std::fprintf(stderr, "unknown corpus %s\n", name.c_str());
  return 2;
}

int Convert(const char* file, const char* output) {
  std::string bytes = ReadFile(file);
  std::u16string text = FromUtf8(bytes);
  std::string().swap(bytes);
  // The tool's first guess, so that both make one call; both areas on large
  // pages, as xml2code and the library ask for theirs, so that the call is
  // timed at its best.
  std::size_t capacity = 3 * text.size() + 4096;
  std::unique_ptr<char16_t[]> stream(new char16_t[capacity]);
  AdviseLargePages(text.data(), text.size() * 2);
  AdviseLargePages(stream.get(), capacity * 2);
  std::size_t needed = 0;
  auto start = std::chrono::steady_clock::now();
  bool complete = GetCodeEx(text.c_str(), stream.get(), capacity, &needed);
  std::chrono::duration<double> seconds =
      std::chrono::steady_clock::now() - start;
  if (!complete) {
    std::fprintf(stderr, "%s: GetCodeEx failed\n", file);
    return 1;
  }
  std::size_t units = text.size();
  std::u16string().swap(text);
  // In pieces, as xml2code writes: the peak is the text and the stream.
  std::ofstream out(output, std::ios::binary);
  for (std::size_t at = 0; at < needed;) {
    std::size_t size = std::min<std::size_t>(1 << 18, needed - at);
    if (at + size < needed && stream[at + size - 1] >= 0xD800 &&
        stream[at + size - 1] <= 0xDBFF)
      --size;
    std::string piece = ToUtf8({stream.get() + at, size});
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    at += size;
  }
  std::printf("%.3f %zu %zu\n", seconds.count(), units, needed);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "make") == 0)
    return Make(argv[2], std::stoul(argv[3]), argv[4]);
  if (argc == 4 && std::strcmp(argv[1], "convert") == 0)
    return Convert(argv[2], argv[3]);
  std::fprintf(stderr, "usage: %s make CORPUS MB FILE | convert FILE OUTPUT\n",
               argv[0]);
  return 2;
}
