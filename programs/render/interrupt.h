#pragma once
// Ctrl+C during a render: the render stops where it is, its temporary files are removed as the
// outputs unwind, and quib-render exits 130 (128 + SIGINT, as a shell reports it). SIGTERM
// stops it the same way, with 143.
namespace quib::programs {

// Thrown from the moves of time once the signal has come.
struct Interrupted {};

// Catches SIGINT and SIGTERM (and ignores SIGPIPE, so that an encoder that has gone away is a failed write,
// not our end).
void catch_interrupt();
bool interrupted();
// 128 + the signal that came.
int interrupted_exit_code();
// Throws Interrupted once the signal has come.
void stop_if_interrupted();

}  // namespace quib::programs
