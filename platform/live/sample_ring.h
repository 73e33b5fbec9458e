#pragma once
// A single-producer, single-consumer ring of samples between the simulation thread and the
// sound device's callback. Neither side ever waits on the other: the indices are monotonic
// counters, so the reader's count doubles as the number of samples played so far.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quib::platform {

class SampleRing {
 public:
  explicit SampleRing(std::size_t capacity) : buffer_(capacity) {}

  std::size_t capacity() const { return buffer_.size(); }
  // Samples written and not read yet; exact for either side, a lower bound for the other.
  std::size_t size() const {
    return static_cast<std::size_t>(written_.load(std::memory_order_acquire) -
                                    read_.load(std::memory_order_acquire));
  }
  // Every sample read since the start.
  std::uint64_t read_total() const { return read_.load(std::memory_order_acquire); }
  std::uint64_t written_total() const { return written_.load(std::memory_order_acquire); }

  // Producer: copies as many samples as fit; returns how many.
  std::size_t write(std::span<const std::int16_t> samples) {
    const std::uint64_t w = written_.load(std::memory_order_relaxed);
    const std::uint64_t r = read_.load(std::memory_order_acquire);
    const std::size_t room = capacity() - static_cast<std::size_t>(w - r);
    const std::size_t count = samples.size() < room ? samples.size() : room;
    for (std::size_t i = 0; i < count; ++i) buffer_[(w + i) % capacity()] = samples[i];
    written_.store(w + count, std::memory_order_release);
    return count;
  }

  // Consumer: drops up to `count` samples unheard; returns how many.
  std::size_t discard(std::size_t count) {
    const std::uint64_t r = read_.load(std::memory_order_relaxed);
    const std::uint64_t w = written_.load(std::memory_order_acquire);
    const std::size_t held = static_cast<std::size_t>(w - r);
    const std::size_t dropped = count < held ? count : held;
    read_.store(r + dropped, std::memory_order_release);
    return dropped;
  }

  // Consumer: fills the front of `out` with as many samples as are there; returns how many.
  std::size_t read(std::span<std::int16_t> out) {
    const std::uint64_t r = read_.load(std::memory_order_relaxed);
    const std::uint64_t w = written_.load(std::memory_order_acquire);
    const std::size_t held = static_cast<std::size_t>(w - r);
    const std::size_t count = out.size() < held ? out.size() : held;
    for (std::size_t i = 0; i < count; ++i) out[i] = buffer_[(r + i) % capacity()];
    read_.store(r + count, std::memory_order_release);
    return count;
  }

 private:
  std::vector<std::int16_t> buffer_;
  std::atomic<std::uint64_t> written_{0};
  std::atomic<std::uint64_t> read_{0};
};

}  // namespace quib::platform
