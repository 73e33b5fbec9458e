#pragma once
// The browser back end of the host seam: the same virtual time as headless, paced by the
// page's sound worklet. The simulation runs on the page's main thread and gives the browser
// control back whenever it is far enough ahead of what is being heard, so the page never
// blocks; pictures go to the page stamped with their moments and are shown when the sound
// reaches them.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "machine/host.h"
#include "platform/tone_output.h"
#include "platform/web/sound_lead.h"

namespace quib::platform {

// Thrown by the host's waits once the page has asked the run to stop (to start another): it
// unwinds the script and the machine without their exit sequence.
struct RunStopped {};

// A file the page has fetched, read from memory.
std::unique_ptr<machine::ReadableFile> readable_bytes(std::vector<std::uint8_t> bytes);

struct WebSettings {
  machine::TimeOfDay start_time;
  int sample_rate_hz = 48000;
  // Before this moment the run goes flat out, unheard and unseen: a run that starts there (a
  // seek) shows and sounds from there on exactly what a run from the start would.
  std::int64_t live_from_cycle = 0;
  // How far ahead the sound is made, kept from run to run by the caller; null for a lead of
  // the run's own.
  SoundLead* sound_lead = nullptr;
};

class WebHost : public machine::Host {
 public:
  explicit WebHost(const WebSettings& settings);

  void advance_to(std::int64_t cycle) override;
  void speaker(const machine::SpeakerEvent& event) override;
  void attach_screen(const machine::ScreenSource& screen) override { screen_ = &screen; }
  machine::TimeOfDay start_time_of_day() override { return start_time_; }
  machine::OpenResult open_for_reading(std::string_view name) override;
  bool stdout_redirected() const override { return false; }
  bool stdin_redirected() const override { return false; }
  void write_stdout(std::string_view bytes) override;
  void report_line(std::string_view line) override;
  void wait_for_key() override;

  // After the program's end: the last screen, and the sound heard out.
  void finish();
  std::int64_t now_cycles() const { return now_; }

 private:
  bool live() const { return now_ >= live_from_cycle_; }
  void check_stop();
  // Hands the page the screen as it stands from `moment` until `until_cycle` (at least).
  void snapshot(std::int64_t moment, std::int64_t until_cycle);
  // Sends the samples made so far that are to be heard.
  void send_sound();
  // Waits while the page has plenty to play; catches up when the page has fallen behind.
  void pace();
  // Tells the page's log of a shortfall, and the page of a new lead.
  void tell(LeadChange change);
  void finish_sound();

  const machine::TimeOfDay start_time_;
  const int sample_rate_hz_;
  ToneOutput tone_;
  std::vector<std::int16_t> samples_;  // made, not yet sent
  std::int64_t first_unsent_sample_ = 0;
  std::int64_t live_from_cycle_ = 0;
  SoundLead own_lead_;
  SoundLead& lead_;
  std::int64_t now_ = 0;
  bool sound_finished_ = false;
  double last_yield_ms_ = 0.0;

  const machine::ScreenSource* screen_ = nullptr;
  std::optional<std::uint64_t> snapshot_version_;
  std::optional<std::int64_t> last_snapshot_cycle_;
  bool unseen_since_snapshot_ = false;
  std::vector<std::uint8_t> rgba_;
  std::vector<std::uint8_t> blinked_rgba_;
  // The last picture sent, as the screen gave it, to send no copy of it; its hidden phase is
  // empty when nothing blinks.
  std::vector<std::uint8_t> sent_rgb_;
  std::vector<std::uint8_t> sent_hidden_rgb_;
};

}  // namespace quib::platform
