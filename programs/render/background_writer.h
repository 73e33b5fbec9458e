#pragma once
// Writes blocks of an output from a thread of its own, so that the run goes on making the next
// block while the system copies the last one: the trace is made as fast as it is written.
// A few blocks may wait; more make the caller wait. A failure of the writing comes back from
// the next call.
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace quib::programs {

class BackgroundWriter {
 public:
  using Write = std::function<void(std::string_view bytes)>;
  explicit BackgroundWriter(Write write);
  // Unfinished, what still waits is dropped.
  ~BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // Takes the block, leaving `bytes` empty (with room for the next one). Throws what the
  // writing has met.
  void write(std::string& bytes);
  // Waits until every block is written. Throws what the writing has met.
  void finish();

 private:
  void run();

  Write write_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> blocks_;
  std::deque<std::string> spare_;  // written blocks, whose memory the next ones reuse
  bool busy_ = false;
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace quib::programs
