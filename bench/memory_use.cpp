// Extra memory GetCode needs beyond its input and output areas: the rise of
// peak resident memory during one conversion. Each measurement runs in a
// child process of its own, so no peak carries over.
//   memory_use           the corpora at 1, 8 and 64 MB
//   memory_use deep      documents nested 100,000 and 1,000,000 deep
//   memory_use flood [N] one text or value of N units (64 M) to resolve:
//                        line ends in text, in a value, character references
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Corpora.h"
#include "getcode.h"

namespace getcode::bench {
namespace {

// A field of /proc/self/status in kB.
long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  std::size_t length = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, length, field) == 0 && line[length] == ':')
      return std::stol(line.substr(length + 1));
  return -1;
}

// Peak resident memory counts from here on (Linux: "5" resets VmHWM).
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void Measure(const std::string& name, const std::u16string& xml) {
  std::size_t needed = 0;
  GetCodeEx(xml.c_str(), nullptr, 0, &needed);
  std::vector<char16_t> output(needed, u'\0');  // touched, so resident
  malloc_trim(0);  // freed memory must not be reused unseen
  long before = StatusKb("VmRSS");
  ResetPeak();
  bool ok = GetCodeEx(xml.c_str(), output.data(), output.size(), nullptr);
  long peak = StatusKb("VmHWM");
  std::printf("| %s | %.1f | %.1f | %.2f | %s |\n", name.c_str(),
              static_cast<double>(xml.size() * 2) / 1e6,
              static_cast<double>(needed * 2) / 1e6,
              static_cast<double>(peak - before) / 1024.0,
              ok ? "ok" : "FAILED");
}

template <class Make>
void InChild(const std::string& name, Make make) {
  std::fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    Measure(name, make());
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
}

}  // namespace
}  // namespace getcode::bench

int main(int argc, char** argv) {
  using namespace getcode::bench;
  bool deep = argc > 1 && std::strcmp(argv[1], "deep") == 0;
  bool flood = argc > 1 && std::strcmp(argv[1], "flood") == 0;
  std::printf(
      "| document | input MB | output MB | extra MiB (peak RSS rise) | |\n"
      "|---|---|---|---|---|\n");
  if (deep) {
    for (std::size_t depth : {100000, 1000000})
      InChild("nested " + std::to_string(depth),
              [depth] { return MakeNested(depth); });
    return 0;
  }
  if (flood) {
    const std::size_t n = argc > 2 ? std::stoul(argv[2]) : 64'000'000;
    InChild("CR in a text x " + std::to_string(n),
            [n] { return u"<a>" + std::u16string(n, u'\r') + u"x</a>"; });
    InChild("LF in a value x " + std::to_string(n),
            [n] { return u"<a x=\"" + std::u16string(n, u'\n') + u"\"/>"; });
    InChild("&#9; in a text x " + std::to_string(n), [n] {
      std::u16string xml = u"<a>";
      xml.reserve(4 * n + 8);
      for (std::size_t i = 0; i < n; ++i) xml += u"&#9;";
      return xml + u"x</a>";
    });
    return 0;
  }
  for (Corpus corpus : AllCorpora)
    for (std::size_t megabytes : {1, 8, 64})
      InChild(std::string(CorpusName(corpus)) + " " +
                  std::to_string(megabytes) + " MB",
              [=] { return MakeCorpus(corpus, megabytes * 1000 * 1000); });
  return 0;
}
