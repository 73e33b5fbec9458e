#include "programs/render/render_outputs.h"

#include <cstdio>
#include <regex>
#include <system_error>

#include <fmt/format.h>

#include "machine/screen/text_dump.h"
#include "platform/png_file.h"
#include "platform/speaker_wav.h"

namespace quib::programs {

namespace {

constexpr std::size_t kTraceBufferBytes = 1 << 20;

void refuse_if_existing(const std::string& path, bool overwrite) {
  if (path.empty()) return;
  if (const auto refusal = platform::existing_output_refusal(path, overwrite))
    throw platform::OutputError(*refusal);
}

void open_if_wanted(std::optional<platform::OutputFile>& file, const std::string& path) {
  if (!path.empty()) file.emplace(path);
}

std::string frame_name(std::int64_t tick) { return fmt::format("frame_{:08d}.png", tick); }

// Earlier frames in the folder are outputs too: kept unless -y.
void refuse_existing_frames(const std::filesystem::path& folder, bool overwrite) {
  std::error_code ec;
  if (std::filesystem::exists(folder, ec) && !std::filesystem::is_directory(folder, ec))
    throw platform::OutputError(fmt::format("{} is not a folder", folder.string()));
  if (overwrite || !std::filesystem::is_directory(folder, ec)) return;
  static const std::regex kFrameName("frame_[0-9]{8}\\.png");
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (std::regex_match(entry.path().filename().string(), kFrameName))
      throw platform::OutputError(
          fmt::format("{} holds frames already (use -y to replace them)", folder.string()));
}

}  // namespace

RenderOutputs::RenderOutputs(const RenderOptions& o)
    : rate_hz_(o.rate_hz), every_ticks_(o.every_ticks) {
  trace_to_stdout_ = o.trace == "-";
  const std::string trace_path = trace_to_stdout_ ? std::string() : o.trace;
  for (const std::string* path :
       {&trace_path, &o.screenshot, &o.final_text, &o.stdout_file, &o.wav, &o.video})
    refuse_if_existing(*path, o.overwrite);
  if (!o.frames.empty()) refuse_existing_frames(o.frames, o.overwrite);

  open_if_wanted(trace_file_, trace_path);
  open_if_wanted(screenshot_, o.screenshot);
  open_if_wanted(final_text_, o.final_text);
  open_if_wanted(stdout_file_, o.stdout_file);
  open_if_wanted(wav_, o.wav);
  open_if_wanted(video_, o.video);
  if (!o.frames.empty()) {
    frames_folder_ = o.frames;
    std::error_code ec;
    frames_folder_made_ = std::filesystem::create_directories(frames_folder_, ec);
    if (ec)
      throw platform::OutputError(
          fmt::format("cannot make the folder {}: {}", frames_folder_.string(), ec.message()));
    // A trial file tells at once whether frames can be written there.
    try {
      platform::OutputFile trial(frames_folder_ / frame_name(0));
    } catch (const platform::OutputError&) {
      if (frames_folder_made_) std::filesystem::remove(frames_folder_, ec);
      throw;
    }
  }
}

RenderOutputs::~RenderOutputs() {
  if (finished_ || frames_folder_.empty()) return;
  std::error_code ec;
  for (const std::int64_t tick : frame_ticks_)
    std::filesystem::remove(frames_folder_ / frame_name(tick), ec);
  if (frames_folder_made_) std::filesystem::remove(frames_folder_, ec);
}

void RenderOutputs::trace_line(std::string_view line) {
  trace_buffer_.append(line);
  trace_buffer_ += '\n';
  if (trace_buffer_.size() >= kTraceBufferBytes) flush_trace();
}

void RenderOutputs::flush_trace() {
  if (trace_to_stdout_)
    std::fwrite(trace_buffer_.data(), 1, trace_buffer_.size(), stdout);
  else if (trace_file_)
    trace_file_->write(trace_buffer_);
  trace_buffer_.clear();
}

void RenderOutputs::frame(std::int64_t tick, const machine::ScreenSource& screen) {
  const std::uint64_t version = screen.version();
  if (frames_written_ == 0 || version != last_frame_version_) {
    last_frame_png_ = platform::encode_png(screen.picture());
    last_frame_version_ = version;
  }
  platform::write_output_file(frames_folder_ / frame_name(tick), last_frame_png_);
  frame_ticks_.push_back(tick);
  ++frames_written_;
}

void RenderOutputs::keep_final_screen(const machine::Machine& m) {
  if (screenshot_) final_picture_ = m.picture();
  if (final_text_) final_text_content_ = machine::screen::final_text(m);
}

void RenderOutputs::finish(const machine::Machine& m, const platform::HeadlessHost& host) {
  flush_trace();
  if (trace_to_stdout_) std::fflush(stdout);
  if (trace_file_) trace_file_->commit();
  // A run that never reached its exit sequence is shown as it stopped.
  if ((screenshot_ && !final_picture_) || (final_text_ && !final_text_content_))
    keep_final_screen(m);
  if (screenshot_) {
    screenshot_->write(platform::encode_png(*final_picture_));
    screenshot_->commit();
  }
  if (final_text_) {
    final_text_->write(*final_text_content_);
    final_text_->commit();
  }
  if (stdout_file_) {
    stdout_file_->write(host.stdout_bytes());
    stdout_file_->commit();
  }
  if (wav_) platform::write_speaker_wav(*wav_, host.events(), host.now_cycles(), rate_hz_);
  finished_ = true;
}

}  // namespace quib::programs
