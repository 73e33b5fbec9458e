#pragma once
// Everything quib-render writes. All outputs are checked and their temporary files opened
// before the show runs, so an existing file (without -y) or an unwritable folder stops the
// run before it begins; they are renamed into place together, only once all are complete
// (output_file.h says how links, devices and FIFOs are written).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/machine.h"
#include "media/output_file.h"
#include "platform/headless/headless_host.h"
#include "programs/render/frames_folder.h"
#include "programs/render/render_options.h"
#include "programs/render/trace_file_writer.h"
#include "programs/speaker_wav.h"

namespace quib::programs {

class RenderOutputs {
 public:
  // Throws media::OutputError with the reason.
  explicit RenderOutputs(const RenderOptions& options);
  // Unless committed, every temporary goes, this run's frames among them.
  ~RenderOutputs() = default;
  RenderOutputs(const RenderOutputs&) = delete;
  RenderOutputs& operator=(const RenderOutputs&) = delete;

  bool wants_trace() const { return trace_to_stdout_ || trace_file_.has_value(); }
  bool wants_frames() const { return frames_.has_value(); }
  bool wants_video() const { return video_.has_value(); }
  // Where the encoder writes the video; it is renamed into place by commit().
  const std::filesystem::path& video_temporary() const { return video_->temporary_path(); }
  // Where the video's own scratch files go.
  std::filesystem::path video_scratch_folder() const { return video_->scratch_folder(); }
  std::int64_t every_ticks() const { return every_ticks_; }

  // Where the machine writes the trace, if one is wanted.
  machine::Trace* trace();
  // The speaker's events as they come, and each move of time: the sound is written as it goes.
  // Throw media::OutputError.
  void speaker(const machine::SpeakerEvent& event) {
    if (sound_) sound_->add(event);
  }
  void advance(std::int64_t to_cycle) {
    if (sound_) sound_->advance_to(to_cycle);
  }
  // One frame of --frames, named by its tick. Throws media::OutputError.
  void frame(std::int64_t tick, const machine::ScreenSource& screen);
  // The screen as the script leaves it, for --screenshot and --final-text.
  void keep_final_screen(const machine::Machine& m);

  // Writes everything to its temporary, complete. Throws media::OutputError.
  void finish(const machine::Machine& m, const platform::HeadlessHost& host);
  // Renames everything into place (the video too, which its encoder has finished by now).
  // Throws media::OutputError.
  void commit();

  int frames_written() const { return frames_written_; }

 private:
  void trace_line(std::string_view line);
  void flush_trace();

  bool trace_to_stdout_ = false;
  std::optional<media::OutputFile> trace_file_;
  std::optional<TraceFileWriter> trace_file_writer_;  // into trace_file_
  std::optional<machine::Trace> stdout_trace_;
  std::string trace_buffer_;  // for standard output

  std::optional<media::OutputFile> screenshot_;
  std::optional<media::OutputFile> final_text_;
  std::optional<media::OutputFile> stdout_file_;
  std::optional<media::OutputFile> wav_;
  std::optional<media::OutputFile> video_;
  std::optional<SpeakerWav> sound_;  // into wav_

  std::optional<machine::ScreenPicture> final_picture_;
  std::optional<std::string> final_text_content_;

  std::optional<FramesFolder> frames_;
  std::int64_t every_ticks_ = 10;
  // A frame whose screen has not changed since the last one reuses its PNG.
  std::uint64_t last_frame_version_ = 0;
  std::vector<std::uint8_t> last_frame_png_;
  int frames_written_ = 0;
};

}  // namespace quib::programs
