#pragma once
// The progress line that quib-render keeps on a terminal: how far the show has come in virtual
// time of its expected length, the frames written so far and the speed against real time,
// redrawn at most four times a second, erased at the end.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace quib::programs {

class Progress {
 public:
  // `total_cycles` is the show's expected length, 0 when not known.
  Progress(std::string_view show, bool shown, std::int64_t total_cycles);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void at(std::int64_t cycle, std::int64_t frames_written);
  // Erases the line; nothing more is drawn.
  void finish();

  // Whether the line can be drawn on `fd`: a terminal that knows how to erase a line (not
  // one that calls itself dumb).
  static bool can_draw_on(int fd);

  // The line's text (without the terminal's control codes).
  static std::string line(std::string_view show, std::int64_t cycle, std::int64_t total_cycles,
                          std::int64_t frames_written, double wall_seconds);

 private:
  std::string_view show_;
  bool shown_ = false;
  bool drawn_ = false;
  std::int64_t total_cycles_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point next_draw_{};
  int calls_ = 0;
};

}  // namespace quib::programs
