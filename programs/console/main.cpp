// quib-machine: a line-oriented console that drives the machine layer's operations one by one.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "media/output_file.h"
#include "platform/time_of_day.h"
#include "programs/console/console.h"
#include "programs/console/line_reader.h"
#include "programs/end_signals.h"
#include "programs/failure_text.h"
#include "programs/speaker_wav.h"
#include "programs/standard_descriptors.h"
#include "programs/standard_output.h"
#include "programs/version.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kOutputError = 1;

struct ConsoleOptions {
  std::string input;
  std::string build = "vga";
  bool json = false;
  std::string clock = "00:00:00.00";
  std::string wav;
  int rate_hz = 48000;
  std::string dir = ".";
  bool overwrite = false;
};

// The options, or the exit code when the run ends here.
std::variant<ConsoleOptions, int> parse_options(int argc, char** argv) {
  CLI::App app{"Runs machine operations one by one, read from a file or standard input."};
  ConsoleOptions o;
  app.set_version_flag("--version", std::string("quib-machine ") + quib::programs::kVersion);
  app.add_option("INPUT", o.input, "file of command lines (default: standard input)");
  app.add_option("--build", o.build, "the machine of which build: vga or cga")
      ->check(CLI::IsMember({"vga", "cga"}));
  app.add_flag("--json", o.json, "one JSON object a line for each command");
  app.add_option("--clock", o.clock, "time of day at start, HH:MM:SS[.CC]");
  app.add_option("--wav", o.wav, "write the console's sound to this WAV file");
  app.add_option("--rate", o.rate_hz, "sample rate of --wav in Hz")
      ->check(CLI::Range(1000, 768000));
  app.add_option("--dir", o.dir, "the console's current directory");
  app.add_flag("-y,--overwrite", o.overwrite, "replace existing output files");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    errno = 0;
    if (app.exit(e) != 0) return kUsageError;
    return quib::programs::finish_standard_output("quib-machine", 0);
  }
  if (app.count("--wav") > 0 && o.wav.empty()) {
    std::fprintf(stderr, "quib-machine: --wav needs a file name\n");
    return kUsageError;
  }
  if (o.wav == "-") {
    std::fprintf(stderr,
                 "quib-machine: --wav cannot go to standard output (./- names a file "
                 "called -)\n");
    return kUsageError;
  }
  return o;
}

// The input named on the command line, or standard input.
struct Input {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{nullptr, std::fclose};
  std::FILE* stream = stdin;
};

int run(const ConsoleOptions& o) {
  const auto start = quib::platform::parse_time_of_day(o.clock);
  if (!start) {
    std::fprintf(stderr, "quib-machine: --clock wants HH:MM:SS or HH:MM:SS.CC, not %s\n",
                 o.clock.c_str());
    return kUsageError;
  }

  Input input;
  if (!o.input.empty()) {
    // A folder opens as a stream that reads nothing, which would pass for an empty input.
    std::error_code ec;
    if (std::filesystem::is_directory(o.input, ec)) {
      std::fprintf(stderr, "quib-machine: %s is a folder, not a file of commands\n",
                   o.input.c_str());
      return kUsageError;
    }
    input.file.reset(std::fopen(o.input.c_str(), "rb"));
    if (!input.file) {
      std::fprintf(stderr, "quib-machine: cannot read %s: %s\n", o.input.c_str(),
                   std::strerror(errno));
      return kUsageError;
    }
    input.stream = input.file.get();
  }

  // The WAV's place is checked before anything runs, so no command is lost to it.
  std::optional<quib::media::OutputFile> wav_file;
  try {
    if (!o.wav.empty())
      wav_file.emplace(
          o.wav, o.overwrite ? quib::media::Existing::replaced : quib::media::Existing::refused);
  } catch (const quib::media::OutputError& e) {
    std::fprintf(stderr, "quib-machine: %s\n", e.what());
    return kOutputError;
  }

  quib::programs::ConsoleSettings settings;
  settings.host.directory = o.dir;
  settings.host.start_time = *start;
  settings.build = o.build == "cga" ? quib::machine::Build::cga : quib::machine::Build::vga;
  settings.json = o.json;
  settings.overwrite = o.overwrite;
  // Interactive use wants each answer at once; a pipe or file is written in blocks.
  const bool interactive = ::isatty(STDOUT_FILENO) != 0;
  int output_error = 0;  // errno of the first write to standard output that failed
  const auto note_output_error = [&output_error] {
    if (output_error == 0 && std::ferror(stdout)) output_error = errno != 0 ? errno : EIO;
  };
  quib::programs::Console console(settings, [&](std::string_view line) {
    if (output_error != 0) return;
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    if (interactive) std::fflush(stdout);
    note_output_error();
  });
  // The sound is written as the session makes it: a session of any length keeps none of the
  // speaker's events.
  std::optional<quib::programs::SpeakerWav> sound;
  auto& host = console.session().host;
  host.keep_events = false;
  if (wav_file) {
    try {
      sound.emplace(quib::programs::wav_destination_of(*wav_file), o.rate_hz);
    } catch (const quib::media::OutputError& e) {
      std::fprintf(stderr, "quib-machine: %s\n", e.what());
      return kOutputError;
    }
    host.on_speaker = [&](const quib::machine::SpeakerEvent& event) { sound->add(event); };
    host.on_advance = [&](std::int64_t, std::int64_t to) { sound->advance_to(to); };
  }

  // Nothing more runs once the answers cannot be written: they would go unseen.
  quib::programs::LineReader reader(input.stream);
  try {
    for (int number = 1; output_error == 0; ++number) {
      const auto line = reader.next();
      if (!line) break;
      if (line->too_long) {
        console.unreadable_line(number, fmt::format("the line is longer than {} bytes",
                                                    quib::programs::kLongestLineBytes));
        continue;
      }
      if (!console.run_line(number, line->text)) break;
    }
  } catch (const quib::media::OutputError& e) {
    // The sound cannot be written: nothing more is worth running.
    std::fprintf(stderr, "quib-machine: %s\n", e.what());
    return kOutputError;
  }
  std::fflush(stdout);
  note_output_error();
  if (output_error != 0) {
    std::fprintf(stderr, "quib-machine: cannot write the standard output: %s\n",
                 std::strerror(output_error));
    return kOutputError;
  }
  // A read that failed (standard input on a folder, a device's error) is no end of the input.
  if (reader.error() != 0) {
    std::fprintf(stderr, "quib-machine: cannot read %s: %s\n",
                 o.input.empty() ? "the standard input" : o.input.c_str(),
                 std::strerror(reader.error()));
    return kUsageError;
  }

  if (sound) {
    try {
      sound->finish(host.now_cycles());
      sound.reset();
      wav_file->commit();
    } catch (const std::runtime_error& e) {
      std::fprintf(stderr, "quib-machine: %s\n", e.what());
      return kOutputError;
    }
  }
  // A screen FILE that could not be written was said on its line; the session failed too.
  return console.an_output_failed() ? kOutputError : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!quib::programs::open_closed_standard_descriptors()) return 1;
  quib::programs::end_on_signals("quib-machine");
  try {
    auto parsed = parse_options(argc, argv);
    if (const int* code = std::get_if<int>(&parsed)) return *code;
    return run(std::get<ConsoleOptions>(parsed));
  } catch (const std::exception& e) {
    // Memory that ran out, or any other failure nobody foresaw: the WAV's temporary has
    // unwound by now.
    std::fprintf(stderr, "quib-machine: %s\n", quib::programs::failure_text(e).c_str());
    return kOutputError;
  }
}
