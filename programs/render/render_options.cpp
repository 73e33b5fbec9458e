/*
 * Turns the command line into a RenderOptions, or into an exit code when the run ends here. CLI11
 * parses the arguments and checks single values; the checks that compare options or ask whether
 * one was given at all come after the parse, and the first to fail prints one message to standard
 * error and returns kExitUsage. The --clock and --fps values land in locals first and reach the
 * result only once they have passed their own checks.
 */
#include "programs/render/render_options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "platform/time_of_day.h"
#include "programs/render/exit_codes.h"
#include "programs/render/output_clash.h"
#include "programs/render/video/encoder.h"
#include "programs/render/video/sound_rates.h"
#include "programs/standard_output.h"
#include "programs/version.h"

namespace quib::programs {

namespace {

// An output option given an empty name, or "-" where only the trace can go to standard
// output: a usage error, never a file named "" or "-".
std::optional<std::string> unnamed_output(const CLI::App& app, const RenderOptions& o) {
  // The pointers lead into `o` itself, so comparing a pointer with &o.trace below tells which
  // option is at hand, whatever text the names hold.
  const std::pair<const char*, const std::string*> outputs[] = {
      {"--trace", &o.trace},           {"--wav", &o.wav},
      {"--video", &o.video},           {"--screenshot", &o.screenshot},
      {"--final-text", &o.final_text}, {"--frames", &o.frames},
      {"--stdout", &o.stdout_file}};
  for (const auto& [option, name] : outputs) {
    // An option left out also has an empty name, so only the count tells `--wav ""`, which is
    // refused, from no --wav at all.
    if (app.count(option) > 0 && name->empty()) return fmt::format("{} needs a file name", option);
    if (*name == "-" && name != &o.trace)
      return fmt::format("{} cannot go to standard output (./- names a file called -)", option);
  }
  return std::nullopt;
}

}  // namespace

std::variant<RenderOptions, int> parse_render_options(int argc, char** argv) {
  CLI::App app{"Runs a show headless in virtual time and writes what it showed and sounded."};
  RenderOptions o;
  std::string clock;
  int fps = 0;
  app.set_version_flag("--version", std::string("quib-render ") + kVersion);
  app.add_option("SHOW", o.show, "vga or cga (QUIB_FIN and QUIBCGAH are accepted too)")->required();
  app.add_option("--dir", o.directory, "the show's current directory, where its picture is found");
  app.add_option("--clock", clock, "time of day at program start, HH:MM:SS[.CC]");
  app.add_option("--wav", o.wav, "the speaker sound as a 16-bit mono WAV file");
  app.add_option("--rate", o.rate_hz, "sample rate for --wav and --video in Hz")
      ->check(CLI::Range(1000, 768000));
  app.add_option("--video", o.video, "video with sound: .mkv lossless, .mp4 for sharing");
  app.add_option("--fps", fps, "60 for a 60 Hz video instead of the show's own refresh rate");
  // A range check alone lets "nan" through, which compares false both ways.
  app.add_option("--hold", o.hold_seconds,
                 "seconds that a video holds the final screen in silence (default 3)")
      ->check(CLI::Validator(
          [](const std::string& text) -> std::string {
            // Text that does not start with a number reads as 0 here and passes; CLI11's own
            // conversion to double then refuses it. Both ends are allowed: 0 and 3600 pass, 3600.5
            // does not.
            const double seconds = std::strtod(text.c_str(), nullptr);
            return seconds >= 0.0 && seconds <= 3600.0 ? "" : "takes 0 to 3600 seconds";
          },
          "0 to 3600", "hold"));
  app.add_option("--screenshot", o.screenshot, "PNG of the screen as the script leaves it");
  app.add_option("--final-text", o.final_text, "the text screen as the script leaves it");
  app.add_option("--frames", o.frames, "folder for a PNG of the screen every --every ticks");
  app.add_option("--every", o.every_ticks, "spacing of --frames in player ticks")
      ->check(CLI::Range(std::int64_t{1}, std::int64_t{1} << 40));
  app.add_option("--trace", o.trace, "the trace as JSON lines; - for standard output");
  app.add_option("--stdout", o.stdout_file, "run the show with its standard output in this file");
  app.add_flag("-y,--overwrite", o.overwrite, "replace existing output files");
  app.add_flag("-q,--quiet", o.quiet, "no progress display");
  app.add_flag("--scenes", o.scenes, "print the show's scenes (tick, time, name) and exit");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version arrive here as exceptions too, and exit() prints their text and returns
    // 0 for them. Clearing errno first means that a value found after the printing was not left
    // over from earlier work.
    errno = 0;
    if (app.exit(e) != 0) return kExitUsage;
    return finish_standard_output("quib-render", kExitEnded);
  }
  if (const auto unnamed = unnamed_output(app, o)) {
    std::fprintf(stderr, "quib-render: %s\n", unnamed->c_str());
    return kExitUsage;
  }
  if (!o.video.empty() && !video_kind_of(o.video)) {
    std::fprintf(stderr, "quib-render: --video wants a .mkv or .mp4 file, not %s\n",
                 o.video.c_str());
    return kExitUsage;
  }
  // The range on --rate holds for every output; a video can refuse a rate within it, depending on
  // its kind. Dereferencing the kind is sound because a name without one has already returned
  // above.
  if (!o.video.empty()) {
    if (const auto refusal = sound_rate_refusal(*video_kind_of(o.video), o.rate_hz)) {
      std::fprintf(stderr, "quib-render: %s\n", refusal->c_str());
      return kExitUsage;
    }
  }
  if (const auto clash = output_clash(o)) {
    std::fprintf(stderr, "quib-render: %s\n", clash->c_str());
    return kExitUsage;
  }
  // Going by the count rather than the value also catches an explicit `--fps 0`, which equals the
  // default of the local. `--fps 50` and `--fps 60` without --video both end here.
  if (app.count("--fps") > 0) {
    if (fps != 60 || o.video.empty()) {
      std::fprintf(stderr, "quib-render: --fps takes only 60, for a --video\n");
      return kExitUsage;
    }
    o.video_at_60_hz = true;
  }
  // Without --clock the start time is read from the host at this point, so two such runs can start
  // at different times of day; a given clock makes it repeatable.
  if (app.count("--clock") == 0) {
    o.start_time = platform::local_time_of_day();
  } else if (const auto start = platform::parse_time_of_day(clock)) {
    o.start_time = *start;
  } else {
    std::fprintf(stderr, "quib-render: --clock wants HH:MM:SS or HH:MM:SS.CC, not %s\n",
                 clock.c_str());
    return kExitUsage;
  }
  return o;
}

}  // namespace quib::programs
