#pragma once
// The window thread's part of a live run: the display's events, the host keys, and the picture
// of the moment being heard, with blinking text, the title and the timing of seeks.
#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/live/frame_queue.h"
#include "platform/live/live_host.h"
#include "platform/live/live_program.h"
#include "platform/live/pacer.h"
#include "platform/live/transport.h"
#include "platform/live/window.h"

namespace quib::platform {

class Presenter {
 public:
  Presenter(Window& window, LiveHost& host, Pacer& pacer, FrameQueue& frames,
            std::string_view program, Transport& transport, SeekStats& seeks);

  // Runs until the simulation is `done`, and shows its last picture.
  void run(const std::atomic<bool>& simulation_done);

  // Whether the connection to the display was lost (the program then ends with code 1).
  bool display_lost() const { return display_lost_; }
  std::int64_t frames_shown() const { return frames_shown_; }

 private:
  void act(TransportAction action);
  std::int64_t playhead_tick() const;
  void retitle();
  // The first picture after a seek is on the window: how long that took.
  void seek_done();
  void take_due();
  bool blink_hidden() const;
  void present();
  std::int64_t sleep_ns(bool ending) const;
  void wait(bool ending);
  void handle(const SDL_Event& event);
  void key(const SDL_Keysym& k);
  void screenshot();

  Window& window_;
  LiveHost& host_;
  Pacer& pacer_;
  FrameQueue& frames_;
  std::string program_;
  Transport& transport_;
  SeekStats& seeks_;
  bool paused_ = false;
  std::string title_;
  std::int64_t sought_tick_ = 0;
  std::int64_t seek_requested_ns_ = 0;  // 0 once its first picture is shown
  bool seek_shown_ = false;
  std::optional<TransportAction> deferred_;  // a scene jump asked for before the scenes were known
  const std::int64_t frame_spacing_ns_;
  const std::int64_t start_ns_;
  std::optional<Snapshot> current_;
  bool redraw_ = false;
  bool shown_hidden_ = false;
  bool hidden_ = false;
  bool display_lost_ = false;
  std::int64_t frames_shown_ = 0;
  std::int64_t last_present_ns_ = 0;
};

}  // namespace quib::platform
