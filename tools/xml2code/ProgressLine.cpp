/*
 * Draws one progress line on standard error from the counts passed to Update, and redraws it at
 * most every 250 ms once it is shown. The constructor decides from the mode, and from whether
 * standard error is a terminal, if the line is enabled at all. Restart starts the count and the
 * rate over for a second reading. Clear, which the destructor also runs, ends the line and
 * disables it, so later calls draw nothing.
 */
#include "ProgressLine.h"

#include <unistd.h>

#include <cstdio>

namespace xml2code {
namespace {

// Inputs shorter than this convert too fast for a line to be worth showing.
constexpr std::uint64_t ShownFrom = std::uint64_t{4} << 20;
constexpr auto Interval = std::chrono::milliseconds(250);

// 1536 -> "1.5 KiB"; plain bytes below 1 KiB.
std::string Human(double bytes) {
  static const char* const Units[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB"};
  int unit = 0;
  // Stops at PiB, the last of the six names, however large the value.
  while (bytes >= 1024 && unit < 5) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes,
                Units[unit]);
  return text;
}

}  // namespace

ProgressLine::ProgressLine(ProgressMode mode, std::string name,
                           std::uint64_t total)
    : Terminal(isatty(STDERR_FILENO) == 1),
      Forced(mode == ProgressMode::Always),
      Enabled(Forced || (mode == ProgressMode::Auto && Terminal)),
      Name(std::move(name)),
      Total(total) {}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::Update(std::uint64_t read) {
  LastRead = read;
  if (!Enabled) return;
  // An unforced line waits until the input (its known total, else what has been read so far)
  // passes 4 MiB; once shown, it keeps being drawn.
  if (!Forced && !Shown && (Total != 0 ? Total : read) <= ShownFrom) return;
  Clock::time_point now = Clock::now();
  if (Shown && now - LastDrawn < Interval) return;
  Draw(read);
  LastDrawn = now;
}

void ProgressLine::Restart() {
  Again = true;
  LastRead = 0;
  Started = Clock::now();
  if (Shown) Draw(0);
}

void ProgressLine::Draw(std::uint64_t read) {
  std::chrono::duration<double> elapsed = Clock::now() - Started;
  std::string line = "xml2code: " + Name + (Again ? ": read again: " : ": ") +
                     Human(static_cast<double>(read));
  if (Total != 0) {
    char percent[16];
    std::snprintf(percent, sizeof percent, " (%.0f%%)",
                  100.0 * static_cast<double>(read) /
                      static_cast<double>(Total));
    line += " of " + Human(static_cast<double>(Total)) + percent;
  }
  if (elapsed.count() > 0)
    line += ", " + Human(static_cast<double>(read) / elapsed.count()) + "/s";
  // On a terminal, \033[K erases whatever an earlier, longer line left after the new text.
  std::fprintf(stderr, Terminal ? "\r%s\033[K" : "\r%s", line.c_str());
  std::fflush(stderr);
  Shown = true;
  DrawnRead = read;
}

void ProgressLine::Clear() {
  if (!Enabled) return;
  // A forced line always ends by showing the last count, even for an input read too quickly to
  // have been drawn.
  if (Forced && (!Shown || LastRead != DrawnRead)) Draw(LastRead);
  if (Shown) std::fputs(Terminal ? "\r\033[K" : "\n", stderr);
  std::fflush(stderr);
  Enabled = false;
  Shown = false;
}

}  // namespace xml2code
