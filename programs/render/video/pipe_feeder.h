#pragma once
// Writes to a pipe from a thread of its own, so that the writer does not wait on the reader: ffmpeg
// reads its inputs one after another while it opens them, and a render that blocked on one pipe
// would never fill the other one that ffmpeg is waiting on. The sound is small (a few megabytes
// for a whole show), so what ffmpeg has not read yet may wait in memory unbounded; frames are
// large, so a bound makes their writer wait once that much is queued.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace quib::programs {

class PipeFeeder {
 public:
  // Takes over `fd`. With a `bound_bytes`, write() waits while that much is queued.
  explicit PipeFeeder(int fd, std::size_t bound_bytes = 0);
  // The writing thread must have stopped: close() was called, or the reader has gone away.
  ~PipeFeeder();
  PipeFeeder(const PipeFeeder&) = delete;
  PipeFeeder& operator=(const PipeFeeder&) = delete;

  // `head`, then the shared `body` if there is one: a picture is written from where it lies.
  void write(std::vector<std::uint8_t> head,
             std::shared_ptr<const std::vector<std::uint8_t>> body = nullptr);
  // Writes what is left, then closes the pipe. Throws what the writing thread met.
  void close();

 private:
  void run();

  int fd_ = -1;
  std::size_t bound_bytes_ = 0;
  std::size_t queued_bytes_ = 0;
  std::mutex mutex_;
  std::condition_variable room_;
  std::condition_variable wake_;
  struct Block {
    std::vector<std::uint8_t> head;
    std::shared_ptr<const std::vector<std::uint8_t>> body;
    std::size_t size() const { return head.size() + (body ? body->size() : 0); }
  };
  std::deque<Block> blocks_;
  bool closing_ = false;
  std::exception_ptr error_;
  std::thread thread_;
};

}  // namespace quib::programs
