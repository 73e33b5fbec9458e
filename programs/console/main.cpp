// quib-machine: a line-oriented console that drives the machine layer's operations one by one.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "platform/output_file.h"
#include "platform/time_of_day.h"
#include "programs/console/console.h"
#include "platform/speaker_wav.h"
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
    file.open(input);
    if (!file) {
      std::fprintf(stderr, "quib-machine: cannot read %s\n", input.c_str());
      return kUsageError;
    }
  }
  std::istream& in = input.empty() ? std::cin : file;

  // The WAV's folder is checked before anything runs, so no command is lost to it.
  std::optional<quib::platform::OutputFile> wav_file;
  try {
    if (!wav.empty()) wav_file.emplace(wav);
  } catch (const quib::platform::OutputError& e) {
    std::fprintf(stderr, "quib-machine: %s\n", e.what());
    return kOutputError;
  }

  quib::programs::ConsoleSettings settings;
  settings.host.directory = dir;
  settings.host.start_time = *start;
  settings.build = build == "cga" ? quib::machine::Build::cga : quib::machine::Build::vga;
  settings.json = json;
  // Interactive use wants each answer at once; a pipe or file is written in blocks.
  const bool interactive = ::isatty(STDOUT_FILENO) != 0;
  quib::programs::Console console(settings, [interactive](std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    if (interactive) std::fflush(stdout);
  });

  std::string line;
  for (int number = 1; std::getline(in, line); ++number)
    if (!console.run_line(number, line)) break;
  std::fflush(stdout);

  if (wav_file) {
    try {
      auto& host = console.session().host;
      quib::platform::write_speaker_wav(*wav_file, host.events(), host.now_cycles(), rate_hz);
    } catch (const std::runtime_error& e) {
      std::fprintf(stderr, "quib-machine: %s\n", e.what());
      return kOutputError;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
