#pragma once
// The progress line that quib-render keeps on a terminal: how far the show has come in
// virtual time, redrawn a few times a second, erased at the end.
#include <chrono>
#include <cstdint>
#include <string_view>

namespace quib::tools {

class Progress {
 public:
  Progress(std::string_view show, bool shown);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void at(std::int64_t cycle);
  // Erases the line; nothing more is drawn.
  void finish();

 private:
  std::string_view show_;
  bool shown_ = false;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point next_draw_{};
  int calls_ = 0;
};

}  // namespace quib::tools
