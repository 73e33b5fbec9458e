#include "programs/render/render_outputs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "machine/screen/text_dump.h"
#include "media/png_file.h"

namespace quib::programs {

namespace {

constexpr std::size_t kTraceBufferBytes = 1 << 20;

// A pipe whose reader has gone, a full disk, a closed descriptor: the trace is lost.
[[noreturn]] void fail_on_standard_output() {
  throw media::OutputError(
      fmt::format("cannot write the trace to standard output: {}", std::strerror(errno)));
}

void open_if_wanted(std::optional<media::OutputFile>& file, const std::string& path,
                    media::Existing existing) {
  if (!path.empty()) file.emplace(path, existing);
}

}  // namespace

RenderOutputs::RenderOutputs(const RenderOptions& o) : every_ticks_(o.every_ticks) {
  trace_to_stdout_ = o.trace == "-";
  const auto existing = o.overwrite ? media::Existing::replaced : media::Existing::refused;
  open_if_wanted(trace_file_, trace_to_stdout_ ? std::string() : o.trace, existing);
  open_if_wanted(screenshot_, o.screenshot, existing);
  open_if_wanted(final_text_, o.final_text, existing);
  open_if_wanted(stdout_file_, o.stdout_file, existing);
  open_if_wanted(wav_, o.wav, existing);
  open_if_wanted(video_, o.video, existing);
  if (!o.frames.empty()) frames_.emplace(o.frames, o.overwrite);
  // The threads beside the run start once every output is there: an output that cannot be
  // made ends the program before any of them. A file's trace is made beside the run; standard
  // output, which a reader can hold up, is written on the run's own thread.
  if (trace_file_) trace_file_writer_.emplace(*trace_file_);
  if (trace_to_stdout_) stdout_trace_.emplace([this](std::string_view line) { trace_line(line); });
  if (wav_) sound_.emplace(wav_destination_of(*wav_), o.rate_hz);
}

machine::Trace* RenderOutputs::trace() {
  if (trace_file_writer_) return &trace_file_writer_->trace();
  return stdout_trace_ ? &*stdout_trace_ : nullptr;
}

void RenderOutputs::trace_line(std::string_view line) {
  trace_buffer_.append(line);
  trace_buffer_ += '\n';
  if (trace_buffer_.size() >= kTraceBufferBytes) flush_trace();
}

void RenderOutputs::flush_trace() {
  if (trace_to_stdout_) {
    if (std::fwrite(trace_buffer_.data(), 1, trace_buffer_.size(), stdout) != trace_buffer_.size())
      fail_on_standard_output();
  }
  trace_buffer_.clear();
}

void RenderOutputs::frame(std::int64_t tick, const machine::ScreenSource& screen) {
  const std::uint64_t version = screen.version();
  if (frames_written_ == 0 || version != last_frame_version_) {
    last_frame_png_ = media::encode_png(screen.picture());
    last_frame_version_ = version;
  }
  frames_->write(tick, last_frame_png_);
  ++frames_written_;
}

void RenderOutputs::keep_final_screen(const machine::Machine& m) {
  if (screenshot_) final_picture_ = m.picture();
  if (final_text_) final_text_content_ = machine::screen::final_text(m);
}

void RenderOutputs::finish(const machine::Machine& m, const platform::HeadlessHost& host) {
  flush_trace();
  if (trace_to_stdout_ && std::fflush(stdout) != 0) fail_on_standard_output();
  if (trace_file_writer_) trace_file_writer_->finish();
  if (trace_file_) trace_file_->close();
  // A run that never reached its exit sequence is shown as it stopped.
  if ((screenshot_ && !final_picture_) || (final_text_ && !final_text_content_))
    keep_final_screen(m);
  if (screenshot_) {
    screenshot_->write(media::encode_png(*final_picture_));
    screenshot_->close();
  }
  if (final_text_) {
    final_text_->write(*final_text_content_);
    final_text_->close();
  }
  if (stdout_file_) {
    stdout_file_->write(host.stdout_bytes());
    stdout_file_->close();
  }
  if (sound_) {
    sound_->finish(host.now_cycles());
    wav_->close();
  }
}

void RenderOutputs::commit() {
  for (auto* file : {&trace_file_, &screenshot_, &final_text_, &stdout_file_, &wav_, &video_})
    if (file->has_value()) (*file)->commit();
  if (frames_) frames_->commit();
}

}  // namespace quib::programs
