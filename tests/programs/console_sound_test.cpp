// quib-machine's --wav over long runs: the sound is written as it is made, in little memory
// whatever its length, and a sound longer than a file can hold is refused before it is made.
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "machine/time_base.h"
#include "run_tool.h"

namespace quib::test {
namespace {

constexpr long kMostKilobytes = 64 * 1024;

struct Finished {
  int exit_code = -1;
  long peak_kilobytes = 0;
};

// Runs `command` through the shell with `input` as its standard input.
Finished run_measured(const TempFolder& folder, const std::string& command,
                      const std::string& input) {
  std::ofstream(folder / "in.txt") << input;
  const pid_t child = start_child({"/bin/sh", "-c", command},
                                  {folder / "in.txt", folder / "out.txt", folder / "err.txt"});
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status)) return {};
  return {WEXITSTATUS(status), usage.ru_maxrss};
}

std::string read(const TempFolder& folder, const std::string& name) {
  std::ifstream in(folder / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// About 57 minutes of sound, 330 MB of samples, of which all but a tone's worth is silence:
// kept in memory it took 530 MB.
TEST(ConsoleSound, AnHourOfSoundIsWrittenAsItIsMadeInLittleMemory) {
  TempFolder folder;
  const auto wav = folder / "long.wav";
  const Finished run = run_measured(folder, bin("quib-machine") + " --json --wav " + wav.string(),
                                    "play_tone 440 2\nadvance 2000000\nstate\n");
  ASSERT_EQ(run.exit_code, 0) << read(folder, "err.txt");
  EXPECT_LT(run.peak_kilobytes, kMostKilobytes);
  const auto lines = split_lines(read(folder, "out.txt"));
  ASSERT_EQ(lines.size(), 3u);
  const std::int64_t tick = nlohmann::json::parse(lines[2])["result"]["tick"];
  EXPECT_GE(tick, 2000000);

  SF_INFO info{};
  SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.frames, machine::sample_of_cycle(machine::cycles_of_ticks(tick), 48000));
  // The tone at the start, and silence at the very end.
  std::vector<std::int16_t> start(4800), end(4800);
  sf_read_short(file, start.data(), 4800);
  sf_seek(file, info.frames - 4800, SEEK_SET);
  sf_read_short(file, end.data(), 4800);
  sf_close(file);
  EXPECT_GT(*std::max_element(start.begin(), start.end()), 1000);
  EXPECT_EQ(*std::max_element(end.begin(), end.end()), 0);
  EXPECT_EQ(*std::min_element(end.begin(), end.end()), 0);
}

// The sound's length is refused with the reason a write would meet, at once, the commands before
// it answered, and no file left behind.
TEST(ConsoleSound, ASoundLongerThanAFileCanHoldIsRefusedBeforeItIsMade) {
  struct Case {
    std::string name;
    std::string limit;  // shell commands before the console
    std::string options;
    std::string commands;
    std::uint64_t bytes;  // what the sound would take
    std::string reason;
  };
  const std::string four_longest_advances =
      "play_tone 440 2\nadvance 2147483647\nadvance 2147483647\nadvance 2147483647\n"
      "advance 2147483647\n";
  // 2^33 ticks of 2048 cycles at 768 kHz, 2 bytes each: beyond a 64-bit product of cycles and
  // rate, and beyond any disk.
  const std::uint64_t longest_bytes = 2 * static_cast<std::uint64_t>(machine::sample_of_cycle(
                                              std::int64_t{4} * 2147483647 * 2048, 768000));
  const Case cases[] = {
      {"beyond the file system", "", "--rate 768000", four_longest_advances, longest_bytes,
       "No space left on device"},
      // ulimit -f 2000 allows 1 MB (dash counts 512-byte blocks) or 2 MB: 171 s at 48 kHz is 16 MB.
      {"beyond ulimit -f", "ulimit -f 2000; ", "", "advance 100000\n", 16'462'000,
       "File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    std::filesystem::create_directory(folder / "sound");
    struct statvfs file_system {};
    ASSERT_EQ(::statvfs(folder.path().c_str(), &file_system), 0);
    if (c.limit.empty() &&
        static_cast<std::uint64_t>(file_system.f_blocks) * file_system.f_frsize >= c.bytes) {
      std::printf("skipped \"%s\": this file system holds the sound\n", c.name.c_str());
      continue;
    }
    const auto wav = folder / "sound" / "x.wav";
    const Finished run = run_measured(
        folder,
        c.limit + "exec " + bin("quib-machine") + " " + c.options + " --wav " + wav.string(),
        c.commands);
    const std::string err = read(folder, "err.txt");
    EXPECT_EQ(run.exit_code, 1) << err;
    EXPECT_NE(err.find("quib-machine: cannot write " + wav.string() + ": " + c.reason),
              std::string::npos)
        << err;
    if (c.commands.rfind("play_tone", 0) == 0) {
      EXPECT_NE(read(folder, "out.txt").find("play_tone"), std::string::npos)
          << "the commands before it are answered";
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder / "sound"));
  }
}

}  // namespace
}  // namespace quib::test
