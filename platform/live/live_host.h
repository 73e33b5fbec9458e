#pragma once
// The live back end of the platform seam, as the simulation thread sees it: the same virtual
// time as headless, paced by the sound device (or the clock), the screen handed to the window
// as pictures stamped with their virtual moments, files from the current directory and the
// process's own standard streams.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/host.h"
#include "platform/live/frame_queue.h"
#include "platform/live/pacer.h"
#include "platform/live/sound_recording.h"
#include "platform/live/wakeup.h"
#include "platform/tone_output.h"

namespace quib::platform {

// Thrown once by advance_to after the program has been told to end (window closed, SIGINT,
// SIGTERM): it unwinds the script so that the exit sequence can run.
struct HostClosed {};

// Thrown by advance_to, wait_for_key and finish once a seek has been asked for: it unwinds the
// script, whose machine is dropped; the run starts again from its beginning (begin_replay).
struct SeekRequested {};

struct LiveSettings {
  std::string program;            // QUIB_FIN or QUIBCGAH: messages and file names
  machine::TimeOfDay start_time;  // the host's local time, read once at program start
  bool stdout_redirected = false;
  bool stdin_redirected = false;
};

class LiveHost : public machine::Host {
 public:
  LiveHost(LiveSettings settings, Pacer& pacer, FrameQueue& frames, Wakeup& wakeup);
  ~LiveHost() override;

  // Host, on the simulation thread.
  void advance_to(std::int64_t cycle) override;
  void speaker(const machine::SpeakerEvent& event) override;
  void attach_screen(const machine::ScreenSource& screen) override { screen_ = &screen; }
  machine::TimeOfDay start_time_of_day() override { return settings_.start_time; }
  machine::OpenResult open_for_reading(std::string_view name) override;
  bool stdout_redirected() const override { return settings_.stdout_redirected; }
  bool stdin_redirected() const override { return settings_.stdin_redirected; }
  void write_stdout(std::string_view bytes) override;
  void report_line(std::string_view line) override;
  void wait_for_key() override;

  // Simulation thread, after the program's end: the last screen, and the sound heard out.
  void finish();
  std::int64_t now_cycles() const { return now_; }

  // Any thread, a signal handler too: end the program at once.
  void request_close();
  bool closing() const { return closing_.load(std::memory_order_acquire); }
  // Window thread: a key that the show may see (host keys are not).
  void key_pressed();
  // Window thread: start or stop a recording of the sound; the simulation thread acts on it.
  void toggle_recording() { record_wanted_.store(!record_wanted_.load()); }

  // Window thread: move the run to player tick `tick`; a later request replaces this one.
  void request_seek(std::int64_t tick);
  // From a seek's request until the run stands at its tick, live again.
  bool seeking() const { return seeking_.load(std::memory_order_acquire); }
  // Simulation thread, after SeekRequested: the run starts again from its beginning on a new
  // machine (which attaches its screen again), replayed in virtual time with nothing shown or
  // heard up to the tick asked for, and live from there.
  void begin_replay();

 private:
  // Hands the window the screen as it stands from now until `until_cycle` (at least).
  void snapshot(std::int64_t until_cycle);
  void finish_sound();
  void record(std::span<const std::int16_t> samples);
  void stop_recording();
  void closed();
  // A move of time while replaying; true when it is done, false when it reaches the tick
  // sought, after which the rest of the move is live.
  bool replay_to(std::int64_t cycle);
  void go_live();
  // Closing wins over any seek.
  bool seek_asked() const {
    return pending_seek_tick_.load(std::memory_order_acquire) >= 0 && !closing();
  }
  // The samples of a stretch, on their way to the device and the recording.
  void hand_on(std::vector<std::int16_t>& samples, std::int64_t cycle);

  LiveSettings settings_;
  Pacer& pacer_;
  FrameQueue& frames_;
  Wakeup& wakeup_;
  std::unique_ptr<ToneOutput> tone_;
  std::vector<std::int16_t> samples_;
  std::int64_t now_ = 0;
  const machine::ScreenSource* screen_ = nullptr;
  std::optional<std::uint64_t> snapshot_version_;
  std::optional<std::int64_t> last_snapshot_cycle_;
  bool sound_finished_ = false;

  std::atomic<bool> closing_{false};
  // What the pacer's waits end on: closing, or a seek asked for.
  std::atomic<bool> interrupt_{false};
  bool close_thrown_ = false;
  std::atomic<bool> waiting_for_key_{false};
  std::atomic<bool> key_{false};

  std::atomic<std::int64_t> pending_seek_tick_{-1};
  std::atomic<bool> seeking_{false};
  bool replaying_ = false;
  std::int64_t replay_until_ = 0;  // the cycle sought
  std::int64_t skip_samples_ = 0;  // rendered before the sample of the moment sought: not heard
  // A run replayed from its start writes its console output again; only what goes past the
  // most any run has written is new.
  std::size_t stdout_bytes_ = 0;
  std::size_t stdout_most_ = 0;
  std::size_t report_lines_ = 0;
  std::size_t report_lines_most_ = 0;

  std::atomic<bool> record_wanted_{false};
  std::unique_ptr<SoundRecording> recording_;
};

}  // namespace quib::platform
