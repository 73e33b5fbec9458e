/*
 * Passes snapshots between threads under one mutex, oldest at the front; take_due() stops at the
 * first not yet due, so pushes must come in cycle order.
 */
#include "platform/live/frame_queue.h"

namespace quib::platform {

void FrameQueue::push(Snapshot snapshot) {
  std::lock_guard lock(mutex_);
  if (waiting_.size() >= kMaxWaiting) waiting_.pop_back();
  waiting_.push_back(std::move(snapshot));
}

std::optional<Snapshot> FrameQueue::take_due(std::int64_t playhead_cycle) {
  std::lock_guard lock(mutex_);
  std::optional<Snapshot> due;
  while (!waiting_.empty() && waiting_.front().cycle <= playhead_cycle) {
    // With cycles 10, 20 and 30 waiting and the playhead at 25, 20 is returned and 30 stays.
    due = std::move(waiting_.front());
    waiting_.pop_front();
  }
  return due;
}

void FrameQueue::clear() {
  std::lock_guard lock(mutex_);
  waiting_.clear();
}

std::optional<std::int64_t> FrameQueue::next_cycle() const {
  std::lock_guard lock(mutex_);
  if (waiting_.empty()) return std::nullopt;
  return waiting_.front().cycle;
}

}  // namespace quib::platform
