// What every program prints on standard output (its help, its version, the scenes) on a full
// device: exit code 1 and the reason, never a success that nobody could read.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_tool.h"

namespace quib::test {
namespace {

TEST(StandardOutput, AFullDeviceIsAFailureWithItsReason) {
  std::vector<std::vector<std::string>> runs = {
      {"quib-render", "--version"},
      {"quib-render", "--help"},
      {"quib-render", "vga", "--scenes", "--dir", std::string(QUIB_BINARY_DIR) + "/share"},
      {"quib-machine", "--version"},
      {"quib-machine", "--help"},
      {"quib-picture", "--version"},
      {"quib-picture", "--help"},
  };
#ifdef QUIB_LIVE_PROGRAMS
  runs.push_back({"QUIB_FIN", "--version"});
  runs.push_back({"QUIBCGAH", "--version"});
#endif
  TempFolder io;
  for (const auto& run : runs) {
    std::vector<std::string> argv{bin(run[0])};
    argv.insert(argv.end(), run.begin() + 1, run.end());
    const int code = wait_for_child(start_child(argv, {"/dev/null", "/dev/full", io / "err"}), 60);
    EXPECT_EQ(code, 1) << run[0] << " " << run[1];
    EXPECT_EQ(read_file(io / "err"),
              run[0] + ": cannot write the standard output: No space left on device\n")
        << run[0] << " " << run[1];
  }
}

}  // namespace
}  // namespace quib::test
