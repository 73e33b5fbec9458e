#pragma once
// The headless back end: virtual time runs flat out; the speaker's events, the screen at chosen
// moments and the console's output are kept for the tools to write.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/host.h"

namespace quib::platform {

struct HeadlessSettings {
  std::filesystem::path directory = ".";     // the show's current directory
  TimeOfDay start_time;                      // the time of day at program start
  bool stdout_redirected = false;            // --stdout FILE
};

class HeadlessHost : public Host {
 public:
  explicit HeadlessHost(HeadlessSettings settings) : settings_(std::move(settings)) {}

  void advance_to(std::int64_t cycle) override;
  void speaker(const SpeakerEvent& event) override { events_.push_back(event); }
  void attach_screen(const ScreenSource& screen) override { screen_ = &screen; }
  TimeOfDay start_time_of_day() override { return settings_.start_time; }
  OpenResult open_for_reading(std::string_view name) override;
  bool stdout_redirected() const override { return settings_.stdout_redirected; }
  bool stdin_redirected() const override { return true; }  // headless: never a key wait
  void write_stdout(std::string_view bytes) override { stdout_.append(bytes); }
  void report_line(std::string_view line) override { report_lines_.emplace_back(line); }
  void wait_for_key() override {}

  // Called on every move of time with the old and the new moment, before it is made.
  std::function<void(std::int64_t from_cycle, std::int64_t to_cycle)> on_advance;

  std::int64_t now_cycles() const { return now_; }
  const ScreenSource* screen() const { return screen_; }
  const std::vector<SpeakerEvent>& events() const { return events_; }
  const std::string& stdout_bytes() const { return stdout_; }
  const std::vector<std::string>& report_lines() const { return report_lines_; }

 private:
  HeadlessSettings settings_;
  const ScreenSource* screen_ = nullptr;
  std::int64_t now_ = 0;
  std::vector<SpeakerEvent> events_;
  std::string stdout_;
  std::vector<std::string> report_lines_;
};

}  // namespace quib::platform
