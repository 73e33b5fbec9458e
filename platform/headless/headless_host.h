#pragma once
// The headless back end: virtual time runs flat out; the speaker's events, the screen at chosen
// moments and the console's output are kept for the tools to write.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "machine/host.h"

namespace quib::platform {

struct HeadlessSettings {
  std::filesystem::path directory = ".";  // the show's current directory
  machine::TimeOfDay start_time;          // the time of day at program start
  bool stdout_redirected = false;         // --stdout FILE
};

class HeadlessHost : public machine::Host {
 public:
  explicit HeadlessHost(HeadlessSettings settings) : settings_(std::move(settings)) {}

  void advance_to(std::int64_t cycle) override;
  void speaker(const machine::SpeakerEvent& event) override;
  void attach_screen(const machine::ScreenSource& screen) override { screen_ = &screen; }
  machine::TimeOfDay start_time_of_day() override { return settings_.start_time; }
  machine::OpenResult open_for_reading(std::string_view name) override;
  bool stdout_redirected() const override { return settings_.stdout_redirected; }
  bool stdin_redirected() const override { return true; }  // headless: never a key wait
  void write_stdout(std::string_view bytes) override { stdout_.append(bytes); }
  void report_line(std::string_view line) override;
  void wait_for_key() override {}

  // Called on every move of time with the old and the new moment, before it is made.
  std::function<void(std::int64_t from_cycle, std::int64_t to_cycle)> on_advance;
  // Called with each of the speaker's events as it comes (a sound written as the run goes).
  std::function<void(const machine::SpeakerEvent& event)> on_speaker;
  // Whether events() keeps every event of the run; a run that hands them on as they come has
  // no need to, however long it is.
  bool keep_events = true;
  // Called with each error report line as it is written (quib-render copies it to stderr).
  std::function<void(std::string_view line)> on_report_line;

  // Frames: the sink sees the screen once for every player tick 0, N, 2N, ... as time passes
  // it; the screen shown from one move of time to the next is the one that stands when time
  // moves on. `finish_frames` takes the frames due up to and including the present moment with
  // the screen as it is now, and ends the recording.
  using FrameSink = std::function<void(std::int64_t tick, const machine::ScreenSource& screen)>;
  void record_frames(std::int64_t every_ticks, FrameSink sink);
  void finish_frames();

  std::int64_t now_cycles() const { return now_; }
  const machine::ScreenSource* screen() const { return screen_; }
  const std::vector<machine::SpeakerEvent>& events() const { return events_; }
  const std::string& stdout_bytes() const { return stdout_; }
  const std::vector<std::string>& report_lines() const { return report_lines_; }

 private:
  // Frames whose moment lies before `cycle` (or at it, when `inclusive`).
  void take_frames(std::int64_t cycle, bool inclusive);

  HeadlessSettings settings_;
  const machine::ScreenSource* screen_ = nullptr;
  std::int64_t now_ = 0;
  std::vector<machine::SpeakerEvent> events_;
  std::string stdout_;
  std::vector<std::string> report_lines_;

  FrameSink frame_sink_;
  std::int64_t frame_every_ticks_ = 0;
  std::int64_t next_frame_tick_ = 0;
};

}  // namespace quib::platform
