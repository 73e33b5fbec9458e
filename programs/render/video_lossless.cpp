#include "programs/render/video_lossless.h"

#include <sched.h>

#include <algorithm>

#include "programs/render/ffmpeg_arguments.h"
#include "programs/render/video_sharing.h"

namespace quib::programs {

namespace {

// A run of ffmpeg for each core that this process may use, each coding whole pictures on one
// thread: side by side they keep the cores busier than the threads of fewer runs would, which
// wait on one another at every picture. Beyond a dozen the muxer is the bottleneck.
constexpr unsigned kMostCoders = 12;

unsigned usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

}  // namespace

LosslessEncoder::LosslessEncoder(const std::filesystem::path& ffmpeg,
                                 const VideoSettings& settings) {
  const unsigned count = std::min(usable_cores(), kMostCoders);
  mux_pictures_.grow();
  mux_sound_.grow();
  muxer_ = std::make_unique<platform::ChildProcess>(
      ffmpeg, lossless_muxer_arguments(settings),
      std::vector<int>{mux_pictures_.read_end(), -1, settings.messages, mux_sound_.read_end()});
  mux_pictures_.close_read_end();
  mux_sound_.close_read_end();
  sound_feeder_ = std::make_unique<PipeFeeder>(mux_sound_.release_write_end());
  for (unsigned i = 0; i < count; ++i) {
    auto coder = std::make_unique<PictureCoder>();
    coder->input.grow();
    coder->output.grow();
    coder->process = std::make_unique<platform::ChildProcess>(
        ffmpeg, lossless_picture_arguments(settings),
        std::vector<int>{coder->input.read_end(), coder->output.write_end(), settings.messages});
    coder->input.close_read_end();
    coder->output.close_write_end();
    coder->reader = AviReader(coder->output.read_end());
    coders_.push_back(std::move(coder));
  }
  relay_thread_ = std::thread([this] { relay(); });
}

LosslessEncoder::~LosslessEncoder() { stop_everything(); }

void LosslessEncoder::stop_everything() {
  // Ended programs make every read and write of the relay fail at once, so it stops.
  for (auto& coder : coders_) coder->process->kill();
  if (muxer_) muxer_->kill();
  push(kEnd);
  if (relay_thread_.joinable()) relay_thread_.join();
}

void LosslessEncoder::push(int command) {
  {
    std::lock_guard lock(mutex_);
    commands_.push_back(command);
  }
  wake_.notify_one();
}

void LosslessEncoder::new_frame(std::span<const std::uint8_t> canvas) {
  PictureCoder& coder = *coders_[static_cast<std::size_t>(next_coder_)];
  platform::write_all(coder.input.write_end(), canvas);
  push(next_coder_);
  next_coder_ = (next_coder_ + 1) % static_cast<int>(coders_.size());
  any_frame_ = true;
}

void LosslessEncoder::repeat_frame() {
  if (!any_frame_) throw std::logic_error("a video cannot begin with a repeated frame");
  push(kRepeat);
}

void LosslessEncoder::audio(std::span<const std::int16_t> samples) {
  // PCM in the machine's byte order, which is the little-endian order ffmpeg is told.
  sound_feeder_->write({reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size_bytes()});
}

void LosslessEncoder::relay() {
  try {
    std::vector<std::uint8_t> packet;
    bool header_sent = false;
    while (true) {
      int command = kEnd;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return !commands_.empty(); });
        command = commands_.front();
        commands_.pop_front();
      }
      if (command == kEnd) break;
      if (command != kRepeat) {
        PictureCoder& coder = *coders_[static_cast<std::size_t>(command)];
        if (!coder.header_read) {
          // The coders run with the same settings, so their headers are the same; the first
          // one's goes on to the muxer.
          const auto header = coder.reader.read_header();
          coder.header_read = true;
          if (!header_sent) platform::write_all(mux_pictures_.write_end(), header);
          header_sent = true;
        }
        if (!coder.reader.next_packet(packet))
          throw std::runtime_error("ffmpeg ended before it had coded every picture");
      }
      write_avi_packet(mux_pictures_.write_end(), packet);
    }
  } catch (...) {
    std::lock_guard lock(mutex_);
    relay_error_ = std::current_exception();
  }
  mux_pictures_.close_write_end();
}

void LosslessEncoder::finish() {
  for (auto& coder : coders_) coder->input.close_write_end();
  sound_feeder_->close();
  push(kEnd);
  relay_thread_.join();
  if (relay_error_) std::rethrow_exception(relay_error_);
  for (auto& coder : coders_) check_encoder_exit("coding the pictures", coder->process->wait());
  check_encoder_exit("making the Matroska video", muxer_->wait());
}

}  // namespace quib::programs
