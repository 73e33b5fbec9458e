#pragma once
// The speaker's sound of a run as a WAV output file, written as the run makes it: the events
// go to the tone output as they come, and its samples to the file a block at a time, so that
// memory stays small however long the run (an hour of silence is no more than a second of
// it). The synthesis runs on a thread of its own beside the run, fed with the events in
// batches, or on the caller's thread where there are no threads to have.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "machine/host.h"
#include "media/output_file.h"
#include "media/wav_file.h"
#include "programs/file_size_limit.h"

namespace quib::programs {

enum class Synthesis { on_the_callers_thread, on_a_thread_of_its_own };

// Where the sound goes: the file written (an output's temporary, a device, a scratch file of
// the program's own) with the name that its failures are told by.
struct WavDestination {
  media::WavTarget file;
  bool straight_into = false;  // a device, written into with no temporary
};
// An output's temporary, or the device it is written straight into, through the descriptor
// the output holds. A FIFO is refused at once (a WAV file is completed by going back to its
// header), with no wait for a reader. Throws OutputError.
WavDestination wav_destination_of(media::OutputFile& file);
// A scratch file, whose failures are told by the output it is made for.
WavDestination wav_destination_of(const media::ScratchFile& file, std::string shown_as);

class SpeakerWav {
 public:
  // Writes into `destination`, which it leaves complete; an output's temporary is not committed.
  // Throws OutputError.
  SpeakerWav(WavDestination destination, int sample_rate_hz,
             Synthesis synthesis = Synthesis::on_a_thread_of_its_own);
  // Unfinished, the synthesis is stopped; the owner of the file removes its temporary.
  ~SpeakerWav();
  SpeakerWav(const SpeakerWav&) = delete;
  SpeakerWav& operator=(const SpeakerWav&) = delete;

  // The events in time order, each at or after the last moment advanced to. A failure of the
  // file met so far is thrown from here, from advance_to and from finish, as OutputError.
  void add(const machine::SpeakerEvent& event);
  // Every event before `cycle` has been added. A sound longer than the file can hold is
  // refused here, before any of it is made.
  void advance_to(std::int64_t cycle);
  // The samples up to the sample of `end_cycle`, then `silent_samples` of silence, and the
  // file completed and closed.
  void finish(std::int64_t end_cycle, std::int64_t silent_samples = 0);

 private:
  struct Batch {
    std::vector<machine::SpeakerEvent> events;
    std::int64_t known_until_cycle = 0;  // every event before it is in this batch or before
    bool last = false;
    std::int64_t end_cycle = 0;
    std::int64_t silent_samples = 0;
  };
  struct Synthesizer;

  void refuse_beyond(std::int64_t samples) const;
  void hand_over();
  void run_thread();
  void rethrow_failure();

  WavDestination destination_;
  int sample_rate_hz_ = 0;
  FileSizeLimit file_limit_;
  std::unique_ptr<Synthesizer> synthesizer_;
  Batch batch_;
  std::int64_t handed_until_cycle_ = 0;

  // With a thread: the batches on their way to it, bounded so that a run far ahead of its
  // sound waits for it.
  bool threaded_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Batch> queue_;
  bool stopping_ = false;
  bool done_ = false;
  std::exception_ptr failure_;
  std::atomic<bool> failed_{false};  // failure_ is set: looked at without the lock
  std::thread thread_;
};

// The sound of a run from its events, written into `file` and committed. Throws OutputError.
void write_speaker_wav(media::OutputFile& file, std::span<const machine::SpeakerEvent> events,
                       std::int64_t end_cycle, int sample_rate_hz);

}  // namespace quib::programs
