/*
 * Hands blocks from the caller to one worker thread through a short queue. Both sides share one
 * mutex and one condition variable, so notify_all wakes whoever waits. A failure ends the worker
 * and is kept, to be thrown again by later calls.
 */
#include "programs/render/background_writer.h"

namespace quib::programs {

namespace {
constexpr std::size_t kWaitingBlocks = 3;
}  // namespace

// thread_ is declared last, so the mutex, queue and flags exist before run() uses them.
BackgroundWriter::BackgroundWriter(Write write)
    : write_(std::move(write)), thread_([this] { run(); }) {}

BackgroundWriter::~BackgroundWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    blocks_.clear();
  }
  changed_.notify_all();
  thread_.join();
}

void BackgroundWriter::write(std::string& bytes) {
  if (bytes.empty()) return;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return failure_ || blocks_.size() < kWaitingBlocks; });
    if (failure_) std::rethrow_exception(failure_);
    blocks_.push_back(std::move(bytes));
    if (!spare_.empty()) {
      bytes = std::move(spare_.front());
      spare_.pop_front();
    }
  }
  bytes.clear();
  changed_.notify_all();
}

void BackgroundWriter::finish() {
  std::unique_lock lock(mutex_);
  // A block being written has already left the queue; only busy_ still tells of it.
  changed_.wait(lock, [this] { return failure_ || (blocks_.empty() && !busy_); });
  if (failure_) std::rethrow_exception(failure_);
}

void BackgroundWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !blocks_.empty(); });
    if (stopping_) return;
    std::string block = std::move(blocks_.front());
    blocks_.pop_front();
    busy_ = true;
    // Unlocked while writing, so that the caller can queue blocks meanwhile.
    lock.unlock();
    std::exception_ptr failure;
    try {
      write_(block);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    busy_ = false;
    if (failure) {
      failure_ = failure;
      blocks_.clear();
    }
    block.clear();
    spare_.push_back(std::move(block));
    changed_.notify_all();
    if (failure) return;
  }
}

}  // namespace quib::programs
