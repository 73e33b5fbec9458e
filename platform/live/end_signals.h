#pragma once
// How the live program ends from outside: the end signals (SIGINT, SIGTERM, SIGHUP as the
// terminal closes, SIGQUIT) end it through the exit sequence, from the first moment of the
// run: one that comes while SDL and the window start up ends the program as soon as its
// simulation runs. They are taken on the window's thread only; the simulation's and the
// survey's threads never see them. A lost display connection ends it the same way, then with
// code 1. SIGXFSZ is ignored: past a file size limit a recording's write fails, and the
// recording stops with the reason.
#include <signal.h>

#include <iterator>
#include <string_view>
#include <thread>
#include <utility>

#include "media/end_cleanup.h"
#include "platform/live/live_host.h"

namespace quib::platform {

// One run's handlers, installed while this lives; the previous ones come back after it.
class EndSignals {
 public:
  // `program` begins the line said when the display is lost.
  explicit EndSignals(std::string_view program);
  ~EndSignals();
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

  // Whether an end signal has come during this run.
  static bool signalled();
  // From now on the signals end `host`, as does one that has already come.
  static void end_through(LiveHost& host);
  static void host_gone();
  // The simulation thread has ended, the exit sequence and the host's finish done.
  static void simulation_ended();
  // For Xlib, which cannot go on without its connection: ends the host as a signal would, so
  // that an open recording is finished, waits a moment for that, and says the display is lost.
  static void on_display_lost();
  // Says the display is lost (a Wayland compositor gone), with the program's name.
  static void say_display_lost();

  // Starts a thread with the end signals blocked in it.
  template <class Body>
  static std::thread thread_without_them(Body body) {
    const media::EndSignalsHeld held;
    return std::thread(std::move(body));
  }

 private:
  struct sigaction old_[std::size(media::kEndSignals)]{};
  struct sigaction old_file_size_ {};
};

}  // namespace quib::platform
