/*
 * Hands blocks from the rendering thread to a writing thread through a queue guarded by mutex_.
 * wake_ tells the writer of work or closing, and room_ tells write() of space or failure. An error
 * in the writer is stored, and write() or close() throws it to the caller.
 */
#include "programs/render/video/pipe_feeder.h"

#include <unistd.h>

#include "programs/render/video/child_process.h"

namespace quib::programs {

// thread_ is declared last, so the other members exist before run() uses them.
PipeFeeder::PipeFeeder(int fd, std::size_t bound_bytes)
    : fd_(fd), bound_bytes_(bound_bytes), thread_([this] { run(); }) {}

PipeFeeder::~PipeFeeder() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    blocks_.clear();
  }
  wake_.notify_one();
  room_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) ::close(fd_);
}

void PipeFeeder::write(std::vector<std::uint8_t> head,
                       std::shared_ptr<const std::vector<std::uint8_t>> body) {
  Block block{std::move(head), std::move(body)};
  const std::size_t bytes = block.size();
  if (bytes == 0) return;
  bool was_idle = false;
  {
    std::unique_lock lock(mutex_);
    // The empty queue is let through so that a block larger than the bound cannot wait for ever.
    // With a bound of 100 and 80 queued, 20 bytes pass and 21 wait.
    room_.wait(lock, [&] {
      return error_ || bound_bytes_ == 0 || blocks_.empty() ||
             queued_bytes_ + bytes <= bound_bytes_;
    });
    if (error_) std::rethrow_exception(error_);
    was_idle = blocks_.empty();
    blocks_.push_back(std::move(block));
    queued_bytes_ += bytes;
  }
  // The writer only waits when nothing is queued.
  if (was_idle) wake_.notify_one();
}

void PipeFeeder::close() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_one();
  thread_.join();
  ::close(fd_);
  fd_ = -1;
  if (error_) std::rethrow_exception(error_);
}

void PipeFeeder::run() {
  try {
    while (true) {
      Block block;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return closing_ || !blocks_.empty(); });
        // Closing alone does not end the loop: the blocks still queued are written first.
        if (blocks_.empty()) return;
        block = std::move(blocks_.front());
        blocks_.pop_front();
      }
      write_all(fd_, block.head);
      if (block.body) write_all(fd_, *block.body);
      {
        std::lock_guard lock(mutex_);
        // Bytes count until they are written, not just until their block leaves the queue.
        queued_bytes_ -= block.size();
      }
      room_.notify_all();
    }
  } catch (...) {
    std::lock_guard lock(mutex_);
    error_ = std::current_exception();
    blocks_.clear();
    queued_bytes_ = 0;
  }
  room_.notify_all();
}

}  // namespace quib::programs
