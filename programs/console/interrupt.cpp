#include "programs/console/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace quib::programs {

namespace {

volatile std::sig_atomic_t signal_seen = 0;
// The temporary's name where the handler can reach it without allocating.
char temporary_to_remove[4096] = {};

void on_interrupt(int signal_number) {
  if (signal_seen != 0) ::_exit(128 + signal_seen);
  signal_seen = signal_number;
  if (temporary_to_remove[0] != '\0') ::unlink(temporary_to_remove);
}

}  // namespace

void catch_console_interrupt() {
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  // The other signal waits while the handler runs, so the removal is never cut short.
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  action.sa_flags = 0;  // no SA_RESTART: a waiting read returns
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

void remove_on_interrupt(const std::filesystem::path& temporary) {
  const std::string& name = temporary.native();
  if (name.size() >= sizeof temporary_to_remove) return;  // left to the owner's unwinding
  // The handler never sees half a name.
  sigset_t signals;
  sigset_t before;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &signals, &before);
  std::memcpy(temporary_to_remove, name.c_str(), name.size() + 1);
  if (signal_seen != 0) ::unlink(temporary_to_remove);
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

bool console_interrupted() { return signal_seen != 0; }

int console_interrupted_exit_code() { return 128 + signal_seen; }

}  // namespace quib::programs
