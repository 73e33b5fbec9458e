#include "programs/end_signals.h"

#include <signal.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "media/end_cleanup.h"

namespace quib::programs {

namespace {

// The last steps (the children's end, the line on standard error) are cut off after this
// long: standard error may be a pipe whose reader has stopped reading too.
constexpr suseconds_t kLastStepsUs = 300'000;

long main_thread = 0;
volatile std::sig_atomic_t ending_signal = 0;
volatile std::sig_atomic_t progress_drawn = 0;
char last_line[128] = {};
std::size_t last_line_bytes = 0;

[[noreturn]] void end_now() { ::_exit(128 + ending_signal); }

void on_overdue(int) { end_now(); }

void write_all(const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = ::write(STDERR_FILENO, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
}

void on_end_signal(int signal_number) {
  // The main thread's registrations are held back by masking the signals on it; a signal
  // that another thread caught is handed on to it.
  if (::syscall(SYS_gettid) != main_thread) {
    ::syscall(SYS_tgkill, ::getpid(), main_thread, signal_number);
    return;
  }
  ending_signal = signal_number;
  itimerval overdue{};
  overdue.it_value.tv_usec = kLastStepsUs;
  ::setitimer(ITIMER_REAL, &overdue, nullptr);
  media::clean_up_for_end();
  if (progress_drawn != 0) write_all("\r\033[K", 4);
  write_all(last_line, last_line_bytes);
  end_now();
}

}  // namespace

void end_on_signals(const char* program) {
  main_thread = ::syscall(SYS_gettid);
  const int length = std::snprintf(last_line, sizeof last_line, "%s: interrupted\n", program);
  last_line_bytes =
      length > 0 ? std::min(static_cast<std::size_t>(length), sizeof last_line - 1) : 0;

  struct sigaction overdue {};
  overdue.sa_handler = on_overdue;
  sigemptyset(&overdue.sa_mask);
  ::sigaction(SIGALRM, &overdue, nullptr);

  struct sigaction action {};
  action.sa_handler = on_end_signal;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : media::kEndSignals) sigaddset(&action.sa_mask, signal_number);
  action.sa_flags = 0;  // no SA_RESTART: whatever waits returns, if the handler ever does
  for (const int signal_number : media::kEndSignals) ::sigaction(signal_number, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

void note_progress_line(bool drawn) { progress_drawn = drawn ? 1 : 0; }

}  // namespace quib::programs
