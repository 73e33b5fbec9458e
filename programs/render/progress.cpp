#include "programs/render/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "machine/time_base.h"
#include "programs/end_signals.h"

namespace quib::programs {

namespace {
constexpr auto kRedrawEvery = std::chrono::milliseconds(250);
// The clock is read only every so many moves of time; they come thousands of times a second.
constexpr int kCallsPerClockRead = 64;

double seconds_of(std::int64_t cycles) {
  return static_cast<double>(cycles) / machine::kTimerClockHz;
}
}  // namespace

Progress::Progress(std::string_view show, bool shown, std::int64_t total_cycles)
    : show_(show), shown_(shown), total_cycles_(total_cycles) {}

Progress::~Progress() { finish(); }

bool Progress::can_draw_on(int fd) {
  if (::isatty(fd) == 0) return false;
  const char* term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

void Progress::finish() {
  if (drawn_) std::fputs("\r\033[K", stderr);
  drawn_ = false;
  shown_ = false;
  note_progress_line(false);
}

std::string Progress::line(std::string_view show, std::int64_t cycle, std::int64_t total_cycles,
                           std::int64_t frames_written, double wall_seconds) {
  std::string text = fmt::format("quib-render: {} {:.1f} s", show, seconds_of(cycle));
  if (total_cycles > 0)
    text += fmt::format(" of {:.1f} s ({:.0f}%)", seconds_of(total_cycles),
                        100.0 * static_cast<double>(cycle) / static_cast<double>(total_cycles));
  text += fmt::format(", {} frames", frames_written);
  if (wall_seconds > 0)
    text += fmt::format(", {:.1f}x real time", seconds_of(cycle) / wall_seconds);
  return text;
}

namespace {
// The line cut to fit a terminal of `columns` columns without reaching its last one (the line
// is plain ASCII, a byte a column).
std::string fitted(std::string text, int columns) {
  const auto room = static_cast<std::size_t>(std::max(columns - 1, 0));
  if (text.size() > room) text.resize(room);
  return text;
}
}  // namespace

void Progress::at(std::int64_t cycle, std::int64_t frames_written) {
  if (!shown_ || ++calls_ % kCallsPerClockRead != 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (now < next_draw_) return;
  next_draw_ = now + kRedrawEvery;
  const double wall_seconds = std::chrono::duration<double>(now - start_).count();
  std::string text = line(show_, cycle, total_cycles_, frames_written, wall_seconds);
  // A line as wide as the terminal or wider would wrap, and the next one could not be drawn
  // over it; the width is asked each time, as the window may have been resized.
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
    text = fitted(text, size.ws_col);
  std::fprintf(stderr, "\r\033[K%s", text.c_str());
  std::fflush(stderr);
  drawn_ = true;
  note_progress_line(true);
}

}  // namespace quib::programs
