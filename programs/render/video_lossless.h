#pragma once
// The .mkv video. FFV1 codes every picture on its own, and costs the same for a repeated one, so
// each distinct picture is coded once: a few ffmpeg runs side by side code the distinct pictures
// in turn into AVI streams, and a relay thread carries their packets, each as many times as its
// picture is shown, into one AVI stream for the ffmpeg run that muxes them, copied, with the
// sound coded as FLAC into the Matroska file.
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "programs/render/pipe_feeder.h"
#include "programs/render/avi_stream.h"
#include "programs/render/video_encoder.h"

namespace quib::programs {

class LosslessEncoder : public VideoEncoder {
 public:
  LosslessEncoder(const std::filesystem::path& ffmpeg, const VideoSettings& settings);
  ~LosslessEncoder() override;

  void new_frame(std::span<const std::uint8_t> canvas) override;
  void repeat_frame() override;
  void audio(std::span<const std::int16_t> samples) override;
  void finish() override;

 private:
  struct PictureCoder {
    platform::Pipe input;
    platform::Pipe output;
    std::unique_ptr<platform::ChildProcess> process;
    AviReader reader{-1};
    bool header_read = false;
  };
  static constexpr int kRepeat = -1;
  static constexpr int kEnd = -2;

  void push(int command);
  void relay();
  void stop_everything();

  std::vector<std::unique_ptr<PictureCoder>> coders_;
  int next_coder_ = 0;
  bool any_frame_ = false;
  platform::Pipe mux_pictures_;
  platform::Pipe mux_sound_;
  std::unique_ptr<platform::ChildProcess> muxer_;
  std::unique_ptr<PipeFeeder> sound_feeder_;

  // Commands for the relay, one a frame: the coder whose next packet it is, or kRepeat.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<int> commands_;
  std::exception_ptr relay_error_;
  std::thread relay_thread_;
};

}  // namespace quib::programs
