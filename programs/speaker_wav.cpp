/*
 * Turns speaker events into a WAV file while the run that makes them goes on. Events and the cycle
 * up to which they are known gather in a batch, which is handed to the synthesizer either directly
 * or through a bounded queue to a thread. The synthesizer renders samples into a buffer and writes
 * that out in large pieces. A failure there is kept and thrown again at the caller's next call.
 * Events go in by time, with the time advanced first, and one finish ends the file.
 */
#include "programs/speaker_wav.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "machine/time_base.h"
#include "media/wav_file.h"
#include "platform/tone_output.h"
#include "programs/file_size_limit.h"

namespace quib::programs {

namespace {

// Events a batch holds at most, and the virtual time it spans at most: a batch is small, and
// a long wait is made into sound while the run goes on.
constexpr std::size_t kBatchEvents = 4096;
constexpr std::int64_t kBatchCycles = machine::kTimerClockHz;
// Batches that may wait for the synthesis.
constexpr std::size_t kQueuedBatches = 4;
// Samples written to the file at a time.
constexpr std::size_t kWriteSamples = 1 << 16;

// Thrown inside the synthesis once it is to stop before its end.
struct Abandoned {};

// Decimal units: 999999 gives "999999 bytes", 1500000 gives "1.5 MB".
std::string size_text(std::uint64_t bytes) {
  if (bytes < 1000 * 1000) return fmt::format("{} bytes", bytes);
  if (bytes < std::uint64_t{1000} * 1000 * 1000)
    return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1e6);
  return fmt::format("{:.1f} GB", static_cast<double>(bytes) / 1e9);
}

// The writer's failure, which names the file as the user knows it, as an output's.
media::OutputError output_error(const std::runtime_error& e) {
  return media::OutputError(e.what());
}

// False also when stat fails, as for a path that does not exist.
bool names_a_fifo(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

// A device has no file system whose size bounds it; only the file offset does.
FileSizeLimit limit_of(const WavDestination& destination) {
  if (!destination.straight_into) return file_size_limit(destination.file.path.parent_path());
  // EFBIG supplies the reason in the message of refuse_beyond.
  return {static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()), EFBIG};
}

}  // namespace

WavDestination wav_destination_of(media::OutputFile& file) {
  if (file.straight_into() && names_a_fifo(file.temporary_path()))
    throw media::OutputError(fmt::format(
        "cannot write {}: a WAV file cannot go into a FIFO (its header is written last)",
        file.target().string()));
  return {{.path = file.temporary_path(),
           .shown_as = file.target().string(),
           .descriptor = file.descriptor()},
          file.straight_into()};
}

WavDestination wav_destination_of(const media::ScratchFile& file, std::string shown_as) {
  return {{.path = file.path(), .shown_as = std::move(shown_as), .scratch_for_output = true}};
}

// Built on the caller's thread, then used by whichever thread runs the batches. Only `abandoned`
// is touched from another thread meanwhile, so the rest needs no lock.
struct SpeakerWav::Synthesizer {
  Synthesizer(const WavDestination& destination, int sample_rate_hz)
      : wav(destination.file, sample_rate_hz), sample_rate_hz(sample_rate_hz) {
    pending.reserve(kWriteSamples);
    // The sink holds `this`, so the object must stay where it was built.
    sink = [this](std::span<const std::int16_t> samples) { take(samples); };
  }

  void take(std::span<const std::int16_t> samples) {
    // The way out of a long rendering: the exception unwinds through the tone's code at the next
    // samples it delivers.
    if (abandoned.load(std::memory_order_relaxed)) throw Abandoned{};
    pending.insert(pending.end(), samples.begin(), samples.end());
    if (pending.size() >= kWriteSamples) flush();
  }
  void flush() {
    wav.write(pending);
    pending.clear();
  }

  void run(const Batch& batch) {
    // Made here, so that its table is built on the synthesis's thread while the run goes on.
    if (!tone) tone.emplace(sample_rate_hz);
    for (const machine::SpeakerEvent& event : batch.events) {
      // Sound up to the event is rendered before the event is added, so that it still has the
      // speaker's earlier state.
      tone->render_until(event.cycle, sink);
      tone->add(event);
    }
    tone->render_until(batch.known_until_cycle, sink);
    // Samples short of a full write stay in `pending` for the next batch.
    if (!batch.last) return;
    tone->finish(batch.end_cycle, sink);
    flush();
    const std::vector<std::int16_t> silence(kWriteSamples, 0);
    // With 100000 silent samples, the first round takes 65536 and the second 34464; the flush
    // below writes that remainder.
    for (std::int64_t left = batch.silent_samples; left > 0;) {
      const auto n = static_cast<std::size_t>(
          std::min<std::int64_t>(left, static_cast<std::int64_t>(kWriteSamples)));
      take(std::span(silence).first(n));
      left -= static_cast<std::int64_t>(n);
    }
    flush();
    wav.close();
  }

  media::WavWriter wav;
  int sample_rate_hz = 0;
  std::optional<platform::ToneOutput> tone;
  std::vector<std::int16_t> pending;
  platform::ToneOutput::SampleSink sink;
  std::atomic<bool> abandoned{false};
};

SpeakerWav::SpeakerWav(WavDestination destination, int sample_rate_hz, Synthesis synthesis)
    : destination_(std::move(destination)),
      sample_rate_hz_(sample_rate_hz),
      file_limit_(limit_of(destination_)),
      threaded_(synthesis == Synthesis::on_a_thread_of_its_own) {
  try {
    synthesizer_ = std::make_unique<Synthesizer>(destination_, sample_rate_hz);
  } catch (const std::runtime_error& e) {
    throw output_error(e);
  }
  batch_.events.reserve(kBatchEvents);
  // Started last, once everything the thread reads is in place.
  if (threaded_) thread_ = std::thread([this] { run_thread(); });
}

SpeakerWav::~SpeakerWav() {
  if (!threaded_) return;
  {
    std::lock_guard lock(mutex_);
    // Ends a thread that waits for a batch; `abandoned` ends one in the middle of a batch. Batches
    // still queued are dropped.
    stopping_ = true;
  }
  synthesizer_->abandoned.store(true, std::memory_order_relaxed);
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SpeakerWav::add(const machine::SpeakerEvent& event) {
  rethrow_failure();
  batch_.events.push_back(event);
  if (batch_.events.size() >= kBatchEvents) hand_over();
}

void SpeakerWav::advance_to(std::int64_t cycle) {
  rethrow_failure();
  if (cycle <= batch_.known_until_cycle) return;
  // Checked before the batch changes, so a sound too long for its file is refused without being
  // rendered that far.
  refuse_beyond(machine::sample_of_cycle(cycle, sample_rate_hz_));
  batch_.known_until_cycle = cycle;
  if (cycle - handed_until_cycle_ >= kBatchCycles) hand_over();
}

void SpeakerWav::finish(std::int64_t end_cycle, std::int64_t silent_samples) {
  rethrow_failure();
  const std::int64_t samples = machine::sample_of_cycle(end_cycle, sample_rate_hz_);
  // The sum is made only when it fits; otherwise the largest value stands in for it and the
  // addition cannot overflow.
  refuse_beyond(samples > std::numeric_limits<std::int64_t>::max() - silent_samples
                    ? std::numeric_limits<std::int64_t>::max()
                    : samples + silent_samples);
  batch_.known_until_cycle = std::max(batch_.known_until_cycle, end_cycle);
  batch_.last = true;
  batch_.end_cycle = end_cycle;
  batch_.silent_samples = silent_samples;
  // Handed over even without events, since the last batch carries the end and the silence.
  hand_over();
  if (threaded_) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return done_ || failure_; });
  }
  rethrow_failure();
}

void SpeakerWav::refuse_beyond(std::int64_t samples) const {
  const std::uint64_t bytes = media::wav_file_bytes(static_cast<std::uint64_t>(samples));
  if (bytes <= file_limit_.most_bytes) return;
  throw media::OutputError(fmt::format(
      "cannot write {}: {} (its sound would take {}, more than a file can hold there, {})",
      destination_.file.shown_as, std::strerror(file_limit_.error_number), size_text(bytes),
      size_text(file_limit_.most_bytes)));
}

void SpeakerWav::hand_over() {
  handed_until_cycle_ = batch_.known_until_cycle;
  Batch next;
  next.events.reserve(kBatchEvents);
  // Carried over, so that time in the new batch goes on from where the old one stopped.
  next.known_until_cycle = batch_.known_until_cycle;
  if (!threaded_) {
    try {
      synthesizer_->run(batch_);
    } catch (const std::runtime_error& e) {
      failure_ = std::make_exception_ptr(output_error(e));
    }
    // Replaced before the failure is thrown, so the same batch is never run twice.
    batch_ = std::move(next);
    rethrow_failure();
    return;
  }
  {
    std::unique_lock lock(mutex_);
    // A full queue holds the caller back. A failure must end the wait too, because the thread then
    // takes no more batches.
    changed_.wait(lock, [this] { return failure_ || queue_.size() < kQueuedBatches; });
    if (!failure_) queue_.push_back(std::move(batch_));
  }
  changed_.notify_all();
  batch_ = std::move(next);
  rethrow_failure();
}

void SpeakerWav::run_thread() {
  for (;;) {
    Batch batch;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      batch = std::move(queue_.front());
      queue_.pop_front();
    }
    // There is room in the queue again, for which hand_over may be waiting.
    changed_.notify_all();
    std::exception_ptr failure;
    try {
      synthesizer_->run(batch);
    } catch (const Abandoned&) {
      return;
    } catch (const std::runtime_error& e) {
      failure = std::make_exception_ptr(output_error(e));
    } catch (...) {
      failure = std::current_exception();
    }
    {
      std::lock_guard lock(mutex_);
      if (failure) {
        failure_ = failure;
        failed_.store(true, std::memory_order_release);
        queue_.clear();
      }
      // Set only after the last batch has run through, with the file closed.
      done_ = batch.last && !failure;
    }
    changed_.notify_all();
    if (failure || batch.last) return;
  }
}

// A failure stays set, so every later call throws it again. With a thread, the atomic flag spares
// each call the mutex; it is raised after `failure_` is stored, and under the same lock.
void SpeakerWav::rethrow_failure() {
  if (!threaded_) {
    if (failure_) std::rethrow_exception(failure_);
    return;
  }
  if (!failed_.load(std::memory_order_acquire)) return;
  std::exception_ptr failure;
  {
    std::lock_guard lock(mutex_);
    failure = failure_;
  }
  std::rethrow_exception(failure);
}

void write_speaker_wav(media::OutputFile& file, std::span<const machine::SpeakerEvent> events,
                       std::int64_t end_cycle, int sample_rate_hz) {
  {
    SpeakerWav wav(wav_destination_of(file), sample_rate_hz, Synthesis::on_the_callers_thread);
    for (const machine::SpeakerEvent& event : events) {
      // Advancing first may hand over the batch so far; the event then opens the next one.
      wav.advance_to(event.cycle);
      wav.add(event);
    }
    wav.finish(end_cycle);
  }
  // Reached only when nothing was thrown, and after the inner scope has destroyed the writer.
  file.commit();
}

}  // namespace quib::programs
