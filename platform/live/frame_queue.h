#pragma once
// Screen pictures on their way from the simulation, which runs a little ahead, to the window,
// which shows each once the sound has reached its moment.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "machine/host.h"

namespace quib::platform {

struct Snapshot {
  std::int64_t cycle = 0;                         // the virtual moment from which it stood so
  machine::ScreenPicture shown;                   // the screen, blinking text visible
  std::optional<machine::ScreenPicture> blinked;  // the hidden phase, when anything blinks
};

class FrameQueue {
 public:
  // At most this many wait; past that, the newest waiting one gives way to its successor,
  // which stands from a moment so near that no display could show the difference.
  static constexpr std::size_t kMaxWaiting = 16;

  // Simulation thread.
  void push(Snapshot snapshot);
  // Window thread: the newest snapshot whose moment `playhead_cycle` has reached, with every
  // older one dropped; nothing when none has come due since the last call.
  std::optional<Snapshot> take_due(std::int64_t playhead_cycle);
  // Simulation thread, as a seek begins: none of the waiting ones will be seen.
  void clear();
  // The moment of the next snapshot to come due.
  std::optional<std::int64_t> next_cycle() const;

 private:
  mutable std::mutex mutex_;
  std::deque<Snapshot> waiting_;
};

}  // namespace quib::platform
