#include "programs/render/progress.h"

#include <cstdio>

#include <fmt/format.h>

#include "machine/time_base.h"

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

void Progress::finish() {
  if (drawn_) std::fputs("\r\033[K", stderr);
  drawn_ = false;
  shown_ = false;
}

std::string Progress::line(std::string_view show, std::int64_t cycle, std::int64_t total_cycles,
                           std::int64_t frames_written, double wall_seconds) {
  std::string text = fmt::format("quib-render: {} {:.1f} s", show, seconds_of(cycle));
  if (total_cycles > 0)
    text += fmt::format(" of {:.1f} s ({:.0f}%)", seconds_of(total_cycles),
                        100.0 * static_cast<double>(cycle) / static_cast<double>(total_cycles));
  text += fmt::format(", {} frames", frames_written);
  if (wall_seconds > 0) text += fmt::format(", {:.1f}x real time", seconds_of(cycle) / wall_seconds);
  return text;
}

void Progress::at(std::int64_t cycle, std::int64_t frames_written) {
  if (!shown_ || ++calls_ % kCallsPerClockRead != 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (now < next_draw_) return;
  next_draw_ = now + kRedrawEvery;
  const double wall_seconds = std::chrono::duration<double>(now - start_).count();
  std::fprintf(stderr, "\r\033[K%s",
               line(show_, cycle, total_cycles_, frames_written, wall_seconds).c_str());
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace quib::programs
