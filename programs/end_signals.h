#pragma once
// How the tools (quib-render, quib-machine, quib-picture) end on a signal: at once, whatever
// they are doing, a write that waits on a stalled reader included; the temporaries of their
// outputs and the folders made for them removed, their child processes ended and waited for,
// one line on standard error, and exit code 128 + the signal, as a shell reports a signal.
// SIGPIPE and SIGXFSZ are ignored, so that a reader gone away or a file size limit is a failed
// write, told with its reason.
namespace quib::programs {

// Called first thing in main, on the main thread: the end happens there, whichever thread the
// signal comes to.
void end_on_signals(const char* program);

// Whether a progress line stands on the terminal, to be erased before the last line.
void note_progress_line(bool drawn);

}  // namespace quib::programs
