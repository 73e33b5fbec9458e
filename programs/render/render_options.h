#pragma once
// quib-render's command line.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "machine/host.h"

namespace quib::programs {

struct RenderOptions {
  std::string show;               // vga, cga, QUIB_FIN or QUIBCGAH
  std::string directory = ".";    // the show's current directory
  machine::TimeOfDay start_time;  // --clock, or the host's local time
  std::string wav;
  int rate_hz = 48000;
  std::string video;  // .mkv or .mp4
  bool video_at_60_hz = false;
  // After the last sound a video shows the screen as the script left it for this long, in
  // silence, so that a viewer sees the ending (drawn in the run's last instant).
  double hold_seconds = 3.0;
  std::string screenshot;
  std::string final_text;
  std::string frames;  // a folder
  std::int64_t every_ticks = 10;
  std::string trace;  // a file, or "-" for standard output
  std::string stdout_file;
  bool overwrite = false;
  bool quiet = false;
  bool scenes = false;  // only list the scenes
};

// The options, or the exit code when the run ends here (0 after --help, 2 after a usage
// error, whose message has been written to standard error).
std::variant<RenderOptions, int> parse_render_options(int argc, char** argv);

}  // namespace quib::programs
