#include "platform/live/end_signals.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/live/console_streams.h"
#include "platform/live/time_units.h"
#include "platform/live/wakeup.h"

namespace quib::platform {

namespace {

// When the display connection is lost, the simulation's end (with an open recording
// finished) is waited for this long at most.
constexpr std::int64_t kLostDisplayWaitNs = 2 * kNanosPerSecond;

// The live host that the end signals and a lost display end; set while the program runs.
std::atomic<LiveHost*> running_host{nullptr};
// An end signal that came before the host was there.
std::atomic<bool> end_signalled{false};
std::atomic<bool> simulation_done{false};
// The program's name, for the line said when the display is lost; written before the
// handlers can run, so that they need not allocate.
char lost_display_line[64] = "the connection to the display was lost\n";

void on_end_signal(int) {
  end_signalled.store(true);
  if (LiveHost* host = running_host.load()) host->request_close();
}

}  // namespace

EndSignals::EndSignals(std::string_view program) {
  end_signalled.store(false);
  struct sigaction action {};
  action.sa_handler = on_end_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(media::kEndSignals); ++i)
    ::sigaction(media::kEndSignals[i], &action, &old_[i]);
  struct sigaction ignored {};
  ignored.sa_handler = SIG_IGN;
  sigemptyset(&ignored.sa_mask);
  ::sigaction(SIGXFSZ, &ignored, &old_file_size_);
  const std::string name(program);
  std::snprintf(lost_display_line, sizeof lost_display_line,
                "%s: the connection to the display was lost\n", name.c_str());
  simulation_done.store(false);
}

EndSignals::~EndSignals() {
  for (std::size_t i = 0; i < std::size(media::kEndSignals); ++i)
    ::sigaction(media::kEndSignals[i], &old_[i], nullptr);
  ::sigaction(SIGXFSZ, &old_file_size_, nullptr);
}

bool EndSignals::signalled() { return end_signalled.load(); }

void EndSignals::end_through(LiveHost& host) {
  running_host.store(&host);
  if (end_signalled.load()) host.request_close();
}

void EndSignals::host_gone() { running_host.store(nullptr); }

void EndSignals::simulation_ended() { simulation_done.store(true); }

void EndSignals::on_display_lost() {
  if (LiveHost* host = running_host.load()) {
    host->request_close();
    const std::int64_t deadline = monotonic_ns() + kLostDisplayWaitNs;
    while (!simulation_done.load() && monotonic_ns() < deadline)
      sleep_until_ns(monotonic_ns() + kNanosPerMilli);
  }
  say_display_lost();
}

void EndSignals::say_display_lost() { write_all(STDERR_FILENO, lost_display_line); }

}  // namespace quib::platform
