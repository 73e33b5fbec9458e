// quib-machine: a line-oriented console that drives the machine layer's operations one by one.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "platform/output_file.h"
#include "platform/time_of_day.h"
#include "platform/speaker_wav.h"
#include "platform/standard_descriptors.h"
#include "programs/console/console.h"
#include "programs/console/interrupt.h"
#include "programs/version.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kOutputError = 1;

int run(int argc, char** argv) {
  CLI::App app{"Runs machine operations one by one, read from a file or standard input."};
  std::string input;
  std::string build = "vga";
  bool json = false;
  std::string clock = "00:00:00.00";
  std::string wav;
  int rate_hz = 48000;
  std::string dir = ".";
  app.set_version_flag("--version", std::string("quib-machine ") + quib::programs::kVersion);
  app.add_option("INPUT", input, "file of command lines (default: standard input)");
  app.add_option("--build", build, "the machine of which build: vga or cga")
      ->check(CLI::IsMember({"vga", "cga"}));
  app.add_flag("--json", json, "one JSON object a line for each command");
  app.add_option("--clock", clock, "time of day at start, HH:MM:SS[.CC]");
  app.add_option("--wav", wav, "write the console's sound to this WAV file");
  app.add_option("--rate", rate_hz, "sample rate of --wav in Hz")->check(CLI::Range(1000, 768000));
  app.add_option("--dir", dir, "the console's current directory");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : kUsageError;
  }
  const auto start = quib::platform::parse_time_of_day(clock);
  if (!start) {
    std::fprintf(stderr, "quib-machine: --clock wants HH:MM:SS or HH:MM:SS.CC, not %s\n",
                 clock.c_str());
    return kUsageError;
  }

  std::ifstream file;
  if (!input.empty()) {
    // A folder opens as a stream that reads nothing, which would pass for an empty input.
    std::error_code ec;
    if (std::filesystem::is_directory(input, ec)) {
      std::fprintf(stderr, "quib-machine: %s is a folder, not a file of commands\n",
                   input.c_str());
      return kUsageError;
    }
    file.open(input);
    if (!file) {
      std::fprintf(stderr, "quib-machine: cannot read %s\n", input.c_str());
      return kUsageError;
    }
  }
  std::istream& in = input.empty() ? std::cin : file;

  quib::programs::catch_console_interrupt();
  // The WAV's folder is checked before anything runs, so no command is lost to it.
  std::optional<quib::platform::OutputFile> wav_file;
  try {
    if (!wav.empty()) {
      if (const auto refusal = quib::platform::existing_output_refusal(wav, true))
        throw quib::platform::OutputError(*refusal);
      wav_file.emplace(wav);
      quib::programs::remove_on_interrupt(wav_file->temporary_path());
    }
  } catch (const quib::platform::OutputError& e) {
    std::fprintf(stderr, "quib-machine: %s\n", e.what());
    return kOutputError;
  }
  // A reader that has gone away is a failed write, reported below, not a silent end.
  ::signal(SIGPIPE, SIG_IGN);

  quib::programs::ConsoleSettings settings;
  settings.host.directory = dir;
  settings.host.start_time = *start;
  settings.build = build == "cga" ? quib::machine::Build::cga : quib::machine::Build::vga;
  settings.json = json;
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
  console.session().host.on_advance = [](std::int64_t, std::int64_t) {
    if (quib::programs::console_interrupted()) throw quib::programs::ConsoleInterrupted{};
  };

  // Nothing more runs once the answers cannot be written: they would go unseen.
  std::string line;
  try {
    for (int number = 1; output_error == 0 && !quib::programs::console_interrupted() &&
                         std::getline(in, line);
         ++number)
      if (!console.run_line(number, line)) break;
  } catch (const quib::programs::ConsoleInterrupted&) {
  }
  // A read that failed (standard input on a folder, a device's error) is no end of the input.
  const bool input_failed = input.empty() ? std::ferror(stdin) != 0 : file.bad();
  const int input_errno = errno;
  std::fflush(stdout);
  note_output_error();
  if (quib::programs::console_interrupted()) {
    std::fprintf(stderr, "quib-machine: interrupted\n");
    return quib::programs::console_interrupted_exit_code();
  }
  if (output_error != 0) {
    std::fprintf(stderr, "quib-machine: cannot write the standard output: %s\n",
                 std::strerror(output_error));
    return kOutputError;
  }
  if (input_failed) {
    std::fprintf(stderr, "quib-machine: cannot read %s: %s\n",
                 input.empty() ? "the standard input" : input.c_str(), std::strerror(input_errno));
    return kUsageError;
  }

  if (wav_file) {
    try {
      auto& host = console.session().host;
      quib::platform::write_speaker_wav(*wav_file, host.events(), host.now_cycles(), rate_hz);
    } catch (const std::runtime_error& e) {
      // A signal during the writing has removed the temporary under the writer.
      if (quib::programs::console_interrupted()) {
        std::fprintf(stderr, "quib-machine: interrupted\n");
        return quib::programs::console_interrupted_exit_code();
      }
      std::fprintf(stderr, "quib-machine: %s\n", e.what());
      return kOutputError;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!quib::platform::open_closed_standard_descriptors()) return 1;
  return run(argc, argv);
}
