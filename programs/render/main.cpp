// quib-render: runs either show headless in virtual time and writes what it showed and
// sounded to files.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

#include "machine/machine.h"
#include "machine/operations.h"
#include "machine/program.h"
#include "machine/time_base.h"
#include "machine/trace.h"
#include "platform/headless/headless_host.h"
#include "platform/show_survey.h"
#include "programs/end_signals.h"
#include "programs/failure_text.h"
#include "programs/render/exit_codes.h"
#include "programs/render/progress.h"
#include "programs/render/render_options.h"
#include "programs/render/render_outputs.h"
#include "programs/render/scene_list.h"
#include "programs/render/video/capture.h"
#include "programs/render/video/encoder_messages.h"
#include "programs/render/video/frame_size_survey.h"
#include "programs/speaker_wav.h"
#include "programs/standard_descriptors.h"
#include "programs/standard_output.h"
#include "show/shows.h"

namespace {

using namespace quib;

platform::HeadlessSettings host_settings(const programs::RenderOptions& o) {
  platform::HeadlessSettings settings;
  settings.directory = o.directory;
  settings.start_time = o.start_time;
  settings.stdout_redirected = !o.stdout_file.empty();
  return settings;
}

programs::FrameTimes video_times(const programs::RenderOptions& o, const show::Show& show) {
  const programs::FrameRate own = programs::refresh_rate(show.build);
  return programs::FrameTimes(own, o.video_at_60_hz ? programs::FrameRate{60, 1} : own);
}

std::int64_t hold_cycles(const programs::RenderOptions& o) {
  return o.video.empty() ? 0 : std::llround(o.hold_seconds * machine::kTimerClockHz);
}

// A run without outputs but the video's sound: the same inputs give the same run, and it takes
// a few hundredths of a second. Its length and the sizes of its video frames' pictures are
// known before the real run starts, and the video's sound is made into `sound` as it runs.
struct TrialRun {
  std::int64_t length_cycles = 0;                // 0 when it failed; the real run will say why
  std::optional<machine::PixelSize> frame_size;  // the one size every frame of the run shows
  programs::HeldScreen held;                     // the screen as the script leaves it
};

TrialRun trial_run(const show::Show& show, const programs::RenderOptions& o,
                   const media::ScratchFile* sound) {
  platform::HeadlessHost host(host_settings(o));
  host.keep_events = false;
  std::optional<programs::SpeakerWav> wav;
  if (sound != nullptr) {
    // The video's sound goes to a scratch file beside the video (or in the system's temporary
    // folder for a device or FIFO): the same samples as the real run's --wav, then the held
    // ending's silence. A failure of it is the video's.
    wav.emplace(programs::wav_destination_of(*sound, o.video), o.rate_hz);
    host.on_speaker = [&](const machine::SpeakerEvent& event) { wav->add(event); };
  }
  programs::FrameSizeSurvey survey(video_times(o, show));
  host.on_advance = [&](std::int64_t, std::int64_t to) {
    if (wav) wav->advance_to(to);
    survey.advance(to, host.screen());
  };
  machine::Machine m(host, show.build);
  machine::Operations ops(m);
  std::optional<programs::HeldScreen> held;
  const auto keep_held = [&] {
    const bool text = m.display.mode.kind == machine::screen::ModeKind::text;
    held = programs::HeldScreen{m.picture_size(), text ? m.display.mode.columns : 0};
  };
  m.on_exit_sequence = keep_held;
  try {
    machine::run_program(ops, show.script);
  } catch (const media::OutputError&) {
    throw;  // the sound's file, not the show
  } catch (const std::exception&) {
    return {};
  }
  // The held ending's silence follows the sound of the run.
  if (wav) {
    const std::int64_t end = host.now_cycles();
    wav->finish(end, programs::VideoCapture::samples_between(end, end + hold_cycles(o), o.rate_hz));
  }
  if (!held) keep_held();
  return {host.now_cycles(), survey.single_size(host.now_cycles()), *held};
}

std::unique_ptr<programs::VideoCapture> start_video(const programs::RenderOptions& o,
                                                    const show::Show& show, const TrialRun& trial,
                                                    const programs::RenderOutputs& outputs,
                                                    const media::ScratchFile* sound_file,
                                                    const programs::EncoderMessages& messages) {
  if (!outputs.wants_video()) return nullptr;
  const programs::FrameTimes times = video_times(o, show);
  programs::VideoSettings settings;
  settings.kind = *programs::video_kind_of(o.video);
  settings.file = outputs.video_temporary();
  settings.rate = times.output_rate();
  settings.sample_rate_hz = o.rate_hz;
  settings.messages = messages.fd();
  if (sound_file != nullptr) settings.sound_file = sound_file->path();
  // The archive keeps the screen's own pixels when they keep one size; the video for sharing
  // is upscaled from its own canvas, at a size the sites expect.
  settings.frame_size =
      settings.kind == programs::VideoKind::lossless
          ? programs::lossless_canvas(trial.frame_size,
                                      hold_cycles(o) > 0 ? std::optional(trial.held) : std::nullopt)
          : programs::kSharingCanvas;
  return std::make_unique<programs::VideoCapture>(times, settings.frame_size,
                                                  programs::start_video_encoder(settings));
}

// One render of a show: the outputs opened, then the trial run, the real run with its video,
// and the outputs put in place.
class Render {
 public:
  Render(const programs::RenderOptions& o, const show::Show& show, programs::RenderOutputs& outputs)
      : o_(o),
        show_(show),
        outputs_(outputs),
        host_(host_settings(o)),
        m_(host_, show.build),
        ops_(m_) {
    m_.trace = outputs_.trace();
  }

  // The trial run, when the progress line or the video needs it, and the video's sound; an
  // exit code when they fail.
  std::optional<int> prepare() {
    const bool progress_shown = !o_.quiet && programs::Progress::can_draw_on(STDERR_FILENO);
    try {
      if (!o_.video.empty()) {
        sound_file_ = std::make_unique<media::ScratchFile>(
            outputs_.video_scratch_folder(),
            std::filesystem::path(o_.video).filename().string() + ".sound.wav", o_.video);
        trial_ = trial_run(show_, o_, sound_file_.get());
      } else if (progress_shown) {
        trial_ = trial_run(show_, o_, nullptr);
      }
    } catch (const media::OutputError& e) {
      std::fprintf(stderr, "quib-render: %s\n", e.what());
      return programs::kExitOutputFailed;
    }
    progress_.emplace(show_.name, progress_shown, trial_.length_cycles);
    return std::nullopt;
  }

  // The run's events to the outputs, the video and the progress line.
  void connect() {
    host_.keep_events = false;
    host_.on_speaker = [this](const machine::SpeakerEvent& event) { outputs_.speaker(event); };
    host_.on_advance = [this](std::int64_t, std::int64_t to) {
      outputs_.advance(to);
      if (video_) video_->advance(to, host_.screen());
      progress_->at(to, frames_written());
    };
    host_.on_report_line = [this](std::string_view line) {
      progress_->finish();
      std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    };
    if (outputs_.wants_frames())
      host_.record_frames(
          outputs_.every_ticks(),
          [this](std::int64_t tick, const machine::ScreenSource& s) { outputs_.frame(tick, s); });
    m_.on_exit_sequence = [this] {
      if (video_) held_ = m_.picture();
      outputs_.keep_final_screen(m_);
      if (outputs_.wants_frames()) host_.finish_frames();
    };
  }

  // Runs the show and puts every output in place; the exit code when an output failed.
  std::optional<int> run() {
    try {
      video_ = start_video(o_, show_, trial_, outputs_, sound_file_.get(), encoder_messages_);
      outcome_ = machine::run_program(ops_, show_.script);
      // The other outputs are written while the encoder works through what it has been given.
      outputs_.finish(m_, host_);
      if (video_) {
        if (!held_) held_ = m_.picture();
        video_->finish(host_.now_cycles(), *held_, hold_cycles(o_));
      }
      {
        // A signal's end comes before the outputs are put in place or after, never between two.
        const media::EndSignalsHeld held;
        outputs_.commit();
      }
    } catch (const media::OutputError& e) {
      return fail(e.what());
    } catch (const std::runtime_error& e) {  // the encoder's failures
      if (o_.video.empty()) return fail(e.what());
      progress_->finish();
      if (!programs::out_of_room(outputs_.video_temporary())) tell_encoder_messages();
      return fail(programs::video_failure_message(o_.video, outputs_.video_temporary(), e.what()));
    }
    progress_->finish();
    tell_encoder_messages();
    return std::nullopt;
  }

  // The exit code of a run whose outputs are in place: how the show ended.
  int exit_code() const {
    return outcome_ == machine::ProgramOutcome::ended ? programs::kExitEnded
                                                      : programs::kExitShowError;
  }

  // The last line: how long the show played, in virtual and in wall time.
  void report(std::chrono::steady_clock::time_point wall_start) const {
    const double wall_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    const double virtual_seconds = static_cast<double>(host_.now_cycles()) / machine::kTimerClockHz;
    std::fprintf(stderr,
                 "quib-render: %s: %lld ticks played, %.2f virtual seconds, %.2f wall seconds\n",
                 std::string(show_.name).c_str(), static_cast<long long>(m_.now_ticks()),
                 virtual_seconds, wall_seconds);
  }

 private:
  std::int64_t frames_written() const {
    return video_ ? video_->frames_written() : outputs_.frames_written();
  }

  // The progress line is erased before anything else is written to standard error.
  int fail(const std::string& message) {
    progress_->finish();
    std::fprintf(stderr, "quib-render: %s\n", message.c_str());
    return programs::kExitOutputFailed;
  }

  // ffmpeg's messages are told with the video's own name in place of our temporary's; a
  // failure for want of room is told by our one line alone.
  void tell_encoder_messages() const {
    if (o_.video.empty()) return;
    const std::string text = encoder_messages_.text(outputs_.video_temporary(), o_.video);
    std::fputs(text.c_str(), stderr);
  }

  const programs::RenderOptions& o_;
  const show::Show& show_;
  programs::RenderOutputs& outputs_;
  platform::HeadlessHost host_;
  machine::Machine m_;
  machine::Operations ops_;
  std::unique_ptr<media::ScratchFile> sound_file_;  // the video's sound, removed at the end
  TrialRun trial_;  // what the progress line and the video need to know beforehand
  std::optional<programs::Progress> progress_;
  std::unique_ptr<programs::VideoCapture> video_;
  std::optional<machine::ScreenPicture> held_;  // the screen as the script leaves it
  const programs::EncoderMessages encoder_messages_;
  machine::ProgramOutcome outcome_ = machine::ProgramOutcome::ended;
};

// Before anything is made: the encoder is there when a video is asked for.
std::optional<int> missing_encoder(const programs::RenderOptions& o) {
  if (o.video.empty()) return std::nullopt;
  const auto missing = programs::missing_encoder_message();
  if (!missing) return std::nullopt;
  std::fprintf(stderr, "quib-render: %s\n", missing->c_str());
  return programs::kExitOutputFailed;
}

int render(const programs::RenderOptions& o) {
  const auto show = show::find_show(o.show);
  if (!show) {
    std::fprintf(stderr, "quib-render: unknown show %s (vga, cga, QUIB_FIN or QUIBCGAH)\n",
                 o.show.c_str());
    return programs::kExitUsage;
  }
  if (o.scenes) return programs::list_scenes(*show, o);
  const auto wall_start = std::chrono::steady_clock::now();
  if (const auto code = missing_encoder(o)) return *code;
  std::optional<programs::RenderOutputs> outputs;
  try {
    outputs.emplace(o);
  } catch (const media::OutputError& e) {
    std::fprintf(stderr, "quib-render: %s\n", e.what());
    return programs::kExitOutputFailed;
  }
  Render run(o, *show, *outputs);
  if (const auto code = run.prepare()) return *code;
  run.connect();
  if (const auto code = run.run()) return *code;
  run.report(wall_start);
  return run.exit_code();
}

}  // namespace

int main(int argc, char** argv) {
  if (!quib::programs::open_closed_standard_descriptors()) return 1;
  quib::programs::end_on_signals("quib-render");
  try {
    auto parsed = quib::programs::parse_render_options(argc, argv);
    if (const int* code = std::get_if<int>(&parsed)) return *code;
    return render(std::get<quib::programs::RenderOptions>(parsed));
  } catch (const std::exception& e) {
    // Memory that ran out, or any other failure nobody foresaw: the outputs have unwound by
    // now, their temporaries gone.
    std::fprintf(stderr, "quib-render: %s\n", quib::programs::failure_text(e).c_str());
    return quib::programs::kExitOutputFailed;
  }
}
