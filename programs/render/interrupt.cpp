#include "programs/render/interrupt.h"

#include <signal.h>

#include <csignal>

#include "platform/child_process.h"

namespace quib::programs {

namespace {

volatile std::sig_atomic_t interrupt_seen = 0;

void on_interrupt(int signal_number) {
  interrupt_seen = signal_number;
  // A render blocked writing to the encoder or waiting for it wakes up with a failure.
  platform::kill_running_children();
}

}  // namespace

void catch_interrupt() {
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

bool interrupted() { return interrupt_seen != 0; }

int interrupted_exit_code() { return 128 + interrupt_seen; }

void stop_if_interrupted() {
  if (interrupted()) throw Interrupted{};
}

}  // namespace quib::programs
