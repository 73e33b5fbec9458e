#pragma once
// What a program that ends on a signal must undo, kept where a signal handler can reach it
// without allocating: the temporary files and folders of its outputs that are not in place yet,
// the folders it made for them, and a last step of the program's own (quib-render ends its
// child processes there).
#include <signal.h>

#include <filesystem>

namespace quib::media {

// The signals that end a program: Ctrl+C, kill's default, the terminal closed, Ctrl+\.
inline constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// A path that clean_up_for_end() removes for as long as this lives, unless released.
class RemovedAtEnd {
 public:
  enum class Kind {
    file,             // a temporary file
    folder_of_files,  // a temporary folder: the files in it, then the folder itself
    made_folder,      // a folder made for an output: removed when empty, the later ones first
  };
  RemovedAtEnd() = default;
  RemovedAtEnd(const std::filesystem::path& path, Kind kind);
  ~RemovedAtEnd() { release(); }
  RemovedAtEnd(RemovedAtEnd&& other) noexcept;
  RemovedAtEnd& operator=(RemovedAtEnd&& other) noexcept;
  RemovedAtEnd(const RemovedAtEnd&) = delete;
  RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;

  // The path is no longer removed at the end (it has been committed, or removed already).
  void release();

 private:
  int slot_ = -1;  // -1: nothing held (a path longer than a slot holds, or all slots in use)
};

// Waits for the steps under way (EndWaitsForStep), removes everything held by a RemovedAtEnd,
// then takes the last step given to end_also_with(). Only system calls that a signal handler
// may make; the main thread's registrations are held back while it runs (see EndSignalsHeld).
void clean_up_for_end();

// The step clean_up_for_end() takes last; it must be safe in a signal handler. Set before the
// first thing it undoes exists (the child processes' end, before the first child starts).
void end_also_with(void (*last_step)());

// Holds the end signals back on this thread while it lives: a registration, or a step such as
// renaming every output into place, is never cut in two by the end.
class EndSignalsHeld {
 public:
  EndSignalsHeld();
  ~EndSignalsHeld();
  EndSignalsHeld(const EndSignalsHeld&) = delete;
  EndSignalsHeld& operator=(const EndSignalsHeld&) = delete;

 private:
  sigset_t before_{};
};

// A step that makes or renames a file the end removes, on any thread: while one is under way
// the end's clean-up waits for it (on this thread the end signals are held back, so that it
// never waits for itself), and once the clean-up has begun no step starts. So no file comes
// under a name after the clean-up has removed it.
class EndWaitsForStep {
 public:
  EndWaitsForStep();
  ~EndWaitsForStep();
  EndWaitsForStep(const EndWaitsForStep&) = delete;
  EndWaitsForStep& operator=(const EndWaitsForStep&) = delete;

  // False once the end has begun: the step is not to be taken.
  bool may_go() const { return may_go_; }

 private:
  EndSignalsHeld held_;
  bool may_go_ = false;
};

}  // namespace quib::media
