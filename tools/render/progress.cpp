#include "tools/render/progress.h"

#include <cstdio>

#include "machine/time_base.h"

namespace quib::tools {

namespace {
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);
// The clock is read only every so many moves of time; they come thousands of times a second.
constexpr int kCallsPerClockRead = 256;
}  // namespace

Progress::Progress(std::string_view show, bool shown) : show_(show), shown_(shown) {}

Progress::~Progress() { finish(); }

void Progress::finish() {
  if (drawn_) std::fputs("\r\033[K", stderr);
  drawn_ = false;
  shown_ = false;
}

void Progress::at(std::int64_t cycle) {
  if (!shown_ || ++calls_ % kCallsPerClockRead != 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (now < next_draw_) return;
  next_draw_ = now + kRedrawEvery;
  const double seconds = static_cast<double>(cycle) / machine::kTimerClockHz;
  std::fprintf(stderr, "\r\033[Kquib-render: %.*s %.1f s", static_cast<int>(show_.size()),
               show_.data(), seconds);
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace quib::tools
