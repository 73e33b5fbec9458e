#pragma once
// Ctrl+C during a render: the render stops where it is, its temporary files are removed as the
// outputs unwind, and quib-render exits 130 (128 + SIGINT, as a shell reports it).
namespace quib::tools {

inline constexpr int kExitInterrupted = 130;

// Thrown from the moves of time once SIGINT has come.
struct Interrupted {};

// Catches SIGINT (and ignores SIGPIPE, so that an encoder that has gone away is a failed write,
// not our end).
void catch_interrupt();
bool interrupted();
// Throws Interrupted when SIGINT has come.
void stop_if_interrupted();

}  // namespace quib::tools
