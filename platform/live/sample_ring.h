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
  // Samples written and still to be read (dropped ones not counted); exact for either side, a
  // lower bound for the other.
  std::size_t size() const {
    const std::uint64_t w = written_.load(std::memory_order_acquire);
    return static_cast<std::size_t>(w - first_unread(w));
  }
  // Every sample read or dropped since the start, as the reader last counted.
  std::uint64_t read_total() const { return read_.load(std::memory_order_acquire); }
  std::uint64_t written_total() const { return written_.load(std::memory_order_acquire); }

  // Producer: copies as many samples as fit; returns how many. Dropped samples take no room,
  // so that any number of drops before the reader comes by leave the ring its whole size.
  std::size_t write(std::span<const std::int16_t> samples) {
    const std::uint64_t w = written_.load(std::memory_order_relaxed);
    const std::size_t room = capacity() - static_cast<std::size_t>(w - first_unread(w));
    const std::size_t count = samples.size() < room ? samples.size() : room;
    for (std::size_t i = 0; i < count; ++i) buffer_[(w + i) % capacity()] = samples[i];
    written_.store(w + count, std::memory_order_release);
    return count;
  }

  // Producer: everything written so far goes unheard; the reader skips it.
  void drop_unread() {
    dropped_until_.store(written_.load(std::memory_order_relaxed), std::memory_order_release);
  }

  // Consumer: fills the front of `out` with as many samples as are there, after skipping the
  // dropped ones; returns how many.
  std::size_t read(std::span<std::int16_t> out) {
    std::uint64_t r = read_.load(std::memory_order_relaxed);
    const std::uint64_t dropped = dropped_until_.load(std::memory_order_acquire);
    if (dropped > r) r = dropped;
    const std::uint64_t w = written_.load(std::memory_order_acquire);
    const std::size_t held = static_cast<std::size_t>(w - r);
    const std::size_t count = out.size() < held ? out.size() : held;
    for (std::size_t i = 0; i < count; ++i) out[i] = buffer_[(r + i) % capacity()];
    read_.store(r + count, std::memory_order_release);
    return count;
  }

 private:
  // The first sample still to be heard: the reader's place, or past the drop if beyond it.
  std::uint64_t first_unread(std::uint64_t written) const {
    const std::uint64_t r = read_.load(std::memory_order_acquire);
    const std::uint64_t dropped = dropped_until_.load(std::memory_order_acquire);
    const std::uint64_t from = dropped > r ? dropped : r;
    return from < written ? from : written;
  }

  std::vector<std::int16_t> buffer_;
  std::atomic<std::uint64_t> written_{0};
  std::atomic<std::uint64_t> read_{0};
  std::atomic<std::uint64_t> dropped_until_{0};
};

}  // namespace quib::platform
