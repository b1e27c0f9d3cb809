#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace xml2code {

// Whether a conversion shows how far it has come on standard error.
enum class ProgressMode {
  Never,
  Auto,   // on a terminal, for an input past a few MB
  Always  // --progress: anywhere, whatever the input's size
};

// One line on standard error, as pv or curl show it: bytes read, of how
// many and the percentage where the length is known, and the rate. Redrawn
// at most four times a second. On a terminal the line is erased at the end;
// elsewhere (only when forced) it is ended with a line end instead.
class ProgressLine {
 public:
  ProgressLine(ProgressMode mode, std::string name, std::uint64_t total);
  ~ProgressLine();  // Clear()
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // `read` bytes of the current reading so far.
  void Update(std::uint64_t read);
  // The stream asked for the input again: the count starts at 0, and the
  // line says it is a second reading.
  void Restart();
  // Shows the last count where the line is forced, then takes the line off
  // the terminal (or ends it); before any other message on standard error.
  void Clear();

 private:
  void Draw(std::uint64_t read);

  using Clock = std::chrono::steady_clock;
  const bool Terminal;
  const bool Forced;
  bool Enabled;
  const std::string Name;
  const std::uint64_t Total;
  bool Again = false;
  bool Shown = false;
  std::uint64_t LastRead = 0;
  std::uint64_t DrawnRead = 0;
  Clock::time_point Started = Clock::now();
  Clock::time_point LastDrawn{};
};

}  // namespace xml2code
