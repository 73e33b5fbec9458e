#pragma once
// Sound straight to a PulseAudio server, where there is one: a stream that the server asks for
// one device buffer at a time, from a thread of our own that sleeps in between. SDL's own
// PulseAudio driver lets the server ask in quarters of a buffer, each waking its thread, and
// waits for that thread when it closes, however long the server takes to answer.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <pulse/pulseaudio.h>

#include "platform/live/gap_counter.h"
#include "platform/live/sound_device.h"
#include "platform/live/wakeup.h"

namespace quib::platform {

// The feed is asked on the output's thread: fill() for the front of what the server asks, with
// how much it held before, not yet heard (by its own timing), or -1 when it has not told yet
// (what it could not fill is asked for again once sound_added() says there is more);
// ran_out() when the server played silence for want of sound; held() with how many samples
// the server still held, by its own read position, just before sound was given to it (its
// least); resumed() when nothing came from the server for a long while, or the output's
// thread itself did not run (the program was stopped), so that what follows is no shortfall;
// lost() once the connection to the server is gone and nothing more comes.
class PulseOutput : public SoundDevice {
 public:
  struct Request {
    std::string name;  // the client's and the stream's, as the server lists them
    int rate_hz = 0;
    int buffer_samples = 0;
    SoundFeed* feed = nullptr;
    Wakeup* wakeup = nullptr;  // notified when a drain has ended
    // Asked while the server is waited for: true ends the wait (the program is ending).
    std::function<bool()> give_up;
  };
  // Why there is no output: no server to reach (or it refused the stream), one that did not
  // answer within kAnswerTimeoutNs (SDL's drivers would wait for it as well, each until its
  // own timeout), or the wait given up.
  enum class Failure { unavailable, no_answer, given_up };
  static constexpr std::int64_t kAnswerTimeoutNs = 5 * kNanosPerSecond;

  // Connects to the server that the user's settings name (PULSE_SERVER, the session's own);
  // null, with the reason, when there is none. Silence plays until start().
  static std::unique_ptr<PulseOutput> open(const Request& request, Failure& failure,
                                           std::string& why_not);
  // Stops the output's thread and leaves the server; never waits for the server.
  ~PulseOutput() override;
  PulseOutput(const PulseOutput&) = delete;
  PulseOutput& operator=(const PulseOutput&) = delete;

  int rate_hz() const override { return rate_hz_; }
  int buffer_samples() const override { return static_cast<int>(buffer_.size() / 2); }
  // The most sound the server is asked to hold at first: from a fill to the speaker.
  int latency_samples() const override { return latency_samples_; }
  void start() override { started_.store(true, std::memory_order_release); }
  // Corked while paused: a corked stream stops at once and keeps what the server holds for
  // the resume; the server asks for nothing meanwhile, so the output's thread sleeps.
  void set_paused(bool paused, bool) override { set_corked(paused); }
  bool pause_holds_playhead() const override { return true; }
  // A sound server holds more as the lead grows: the sound it runs short of is what its own
  // buffer lacks when the output's thread answers it late, which no more in the ring can make
  // up for. It keeps about half of what it is asked to hold in the stream's buffer, the rest
  // in its sink's, so twice the lead's growth is asked for.
  void lead_grown(int samples) override { hold_more(kServerHoldsPerLead * samples); }
  bool play_out() override {
    drain();
    return true;
  }
  bool played_out() const override { return drained(); }
  // Never waits for the server: the pacer's destroying it is the close.
  bool close_within(std::int64_t) override { return true; }

  // Any thread: a corked stream stops playing at once and keeps what the server holds; the
  // output's thread corks it (libpulse's loop is its alone).
  void set_corked(bool corked);
  // Any thread: the server is asked to hold `samples` more than its two buffers, so that a
  // late answer to one of its requests still finds sound in its own buffer (a busy machine,
  // where the output's thread does not run at once when the server asks).
  void hold_more(int samples) {
    if (more_wanted_.exchange(samples, std::memory_order_acq_rel) != samples && thread_.joinable())
      pa_mainloop_wakeup(loop_);
  }
  // Any thread: more sound is there to fill with. Only a server owed some is woken for it.
  void sound_added() override {
    if (owed_.load(std::memory_order_seq_cst) && thread_.joinable()) pa_mainloop_wakeup(loop_);
  }
  // Any thread: from now on nothing more is written, and the server is asked to play out what
  // it holds; drained() once it has, or the connection is gone.
  void drain() {
    drain_wanted_.store(true, std::memory_order_release);
    if (thread_.joinable()) pa_mainloop_wakeup(loop_);
  }
  bool drained() const { return drained_.load(std::memory_order_acquire); }
  // Any thread: sound follows after all (a seek from the end back into the show).
  void keep_playing() override {
    drain_wanted_.store(false, std::memory_order_release);
    if (thread_.joinable()) pa_mainloop_wakeup(loop_);
  }

 private:
  static constexpr int kServerHoldsPerLead = 2;
  PulseOutput() = default;
  bool wait_until_ready(const Request& request, Failure& failure, std::string& why_not);
  // Runs the loop until `ready`; false, with the reason, when the server fails, the wait is
  // given up or the deadline passes first.
  template <class Ready, class Failed>
  bool wait_for(Ready ready, Failed failed, const Request& request, std::int64_t deadline_ns,
                Failure& failure, std::string& why_not);
  void run();
  // The loop's commands that come from other threads.
  void follow_requests();
  bool connection_good() const;
  pa_buffer_attr buffer_attributes() const;
  static void on_write(pa_stream* stream, std::size_t bytes, void* self);
  static void on_underflow(pa_stream* stream, void* self);
  static void on_drained(pa_stream* stream, int success, void* self);
  static void on_timing(pa_stream* stream, void* self);
  static void on_timing_answered(pa_stream* stream, int success, void* self);

  pa_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  SoundFeed* feed_ = nullptr;
  Wakeup* wakeup_ = nullptr;
  int rate_hz_ = 0;
  std::vector<std::uint8_t> buffer_;
  int latency_samples_ = 0;
  std::atomic<bool> started_{false};
  std::atomic<bool> corked_wanted_{false};
  bool corked_ = false;  // the output's thread's own
  std::atomic<int> more_wanted_{0};
  int more_held_ = 0;  // the output's thread's own: what the server was last asked for
  // The output's thread's own: bytes written to the stream in all, and that count when the
  // server was last asked for its read position (it answers after taking all of them).
  std::int64_t written_bytes_ = 0;
  std::int64_t written_when_asked_ = -1;  // -1: no question outstanding
  // The server asked for more than there was: the rest is written once sound_added() says
  // there is more. Silence in its place would be a gap the server never had to play.
  std::atomic<bool> owed_{false};
  std::atomic<bool> drain_wanted_{false};
  bool draining_ = false;  // the output's thread's own
  pa_operation* drain_operation_ = nullptr;
  std::atomic<bool> drained_{false};
  // Underflows the server reports while the stream is corked, draining or just resumed are
  // none of the show's.
  // The output's thread's own: gaps found in the server's timing, less those it reported.
  std::unique_ptr<GapCounter> gaps_;
  int reported_underflows_ = 0;
  int writes_since_timing_ = 0;
  std::atomic<bool> quit_{false};
  std::thread thread_;
};

}  // namespace quib::platform
