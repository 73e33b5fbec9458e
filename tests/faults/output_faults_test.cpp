// quib-render writing into a folder that fills up or that it may not write: exit code 1, one
// message that names the file as the user gave it and the reason, and nothing left in the
// folder, neither a part of the output nor its temporary.
#include <algorithm>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "fault_run.h"

namespace quib::faults {
namespace {

const std::string kShare = std::string(QUIB_BINARY_DIR) + "/share";

// Each output, with the name it is given in the spoiled folder and the room a full folder
// leaves: the large ones fill it part of the way through (the trace and the frames while the
// show runs, the sound as it is written at the end), the small ones find no room at all.
struct Output {
  const char* option;
  const char* name;
  std::size_t room_bytes;
};
const Output kOutputs[] = {
    {"--trace", "show.jsonl", 256 * 1024},
    {"--wav", "show.wav", 256 * 1024},
    {"--frames", "frames", 256 * 1024},
    {"--screenshot", "end.png", 0},
    {"--final-text", "final.txt", 0},
    // The encoder's failure is told as the video's own: the .mp4's sound, written first, finds
    // no room; the .mkv's pictures fill the folder part of the way through.
    {"--video", "show.mp4", 256 * 1024},
    {"--video", "show.mkv", 256 * 1024},
};

std::vector<std::string> args_for(const Output& output, const fs::path& folder) {
  std::vector<std::string> args = {
      "vga",      "--dir", kShare,        "--clock",
      "12:00:00", "-q",    output.option, (folder / output.name).string()};
  if (std::string(output.option) == "--frames") args.insert(args.end(), {"--every", "20"});
  return args;
}

void expect_refused(const RenderRun& run, const Output& output, const fs::path& folder,
                    const std::string& reason) {
  EXPECT_EQ(run.exit_code, 1) << run.err;
  // One line that names the output as asked for (a frame in its folder) and the reason.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(run.err.rfind("quib-render: cannot ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(" " + (folder / output.name).string()), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(".partial-"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("System error"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
}

class FullFolder : public testing::TestWithParam<Output> {};

TEST_P(FullFolder, GivesCode1AndLeavesNothingBehind) {
  const Output& output = GetParam();
  SmallDisk disk(output.room_bytes > 0 ? output.room_bytes : 64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.error();
  if (output.room_bytes == 0) {
    // Room for a temporary's name but not for its contents.
    std::ofstream filler(disk / "filler", std::ios::binary);
    const std::string block(512, 'x');
    while (filler.write(block.data(), block.size())) {
    }
  }
  const auto before = disk.names();
  const RenderRun run = render(args_for(output, disk.path()));
  expect_refused(run, output, disk.path(), "No space left on device");
  EXPECT_EQ(disk.names(), before);
}

class ReadOnlyFolder : public testing::TestWithParam<Output> {};

TEST_P(ReadOnlyFolder, GivesCode1AndLeavesNothingBehind) {
  const Output& output = GetParam();
  if (!can_drop_privileges()) GTEST_SKIP() << "the folder would be writable for root only";
  Folder folder;
  std::ofstream(folder / "kept") << "an earlier file";
  fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
  const RenderRun run = render(args_for(output, folder.path()), As::nobody);
  expect_refused(run, output, folder.path(), "Permission denied");
  EXPECT_EQ(folder.names_below(), std::vector<std::string>{"kept"});
}

std::string name_of(const testing::TestParamInfo<Output>& info) {
  std::string name = std::string(info.param.option).substr(2);
  if (name == "video") name += "_" + fs::path(info.param.name).extension().string().substr(1);
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(EachOutput, FullFolder, testing::ValuesIn(kOutputs), name_of);
INSTANTIATE_TEST_SUITE_P(EachOutput, ReadOnlyFolder, testing::ValuesIn(kOutputs), name_of);

}  // namespace
}  // namespace quib::faults
