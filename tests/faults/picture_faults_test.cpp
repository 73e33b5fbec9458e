// The show's picture spoiled between two runs: removed, cut short in its header or its data,
// made unreadable, or replaced by a folder, a FIFO or a device. Each run then ends with the
// run-time error that the loader names, its one report line on standard error, exit code 3,
// and every output complete under its own name with no temporary left beside it.
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <regex>

#include <gtest/gtest.h>

#include "fault_run.h"

namespace quib::faults {
namespace {

const fs::path kShare = fs::path(QUIB_BINARY_DIR) / "share";

struct Show {
  const char* name;
  const char* module;
  const char* picture;
};
constexpr Show kVga{"vga", "QUIB_FIN", "raw.raw"};
constexpr Show kCga{"cga", "QUIBCGAH", "snor"};

struct Fault {
  const char* what;
  std::function<void(const fs::path& picture)> spoil;
  int error;
  const char* message;
  bool needs_permissions = false;
};

void cut_to(const fs::path& file, std::uintmax_t bytes) { fs::resize_file(file, bytes); }

// Keeps a FIFO open for writing (and reading, so that opening it does not wait) until the test
// program ends.
void hold_open(const fs::path& fifo) {
  static std::vector<int> held;
  const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  held.push_back(fd);
}

const std::vector<Fault>& faults() {
  static const std::vector<Fault> all = {
      {"removed", [](const fs::path& p) { fs::remove(p); }, 53, "File not found"},
      {"cut inside its header", [](const fs::path& p) { cut_to(p, 5); }, 54, "Bad file mode"},
      {"cut inside its data", [](const fs::path& p) { cut_to(p, fs::file_size(p) / 2); }, 54,
       "Bad file mode"},
      {"made unreadable", [](const fs::path& p) { fs::permissions(p, fs::perms::none); }, 75,
       "Path/File access error", true},
      {"replaced by a folder",
       [](const fs::path& p) {
         fs::remove(p);
         fs::create_directory(p);
       },
       75, "Path/File access error"},
      // A FIFO that a writer holds open but never writes: reading it would wait for ever.
      {"replaced by a FIFO with a writer",
       [](const fs::path& p) {
         fs::remove(p);
         ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0);
         hold_open(p);
       },
       75, "Path/File access error"},
      {"replaced by a device",
       [](const fs::path& p) {
         fs::remove(p);
         fs::create_symlink("/dev/zero", p);
       },
       75, "Path/File access error"},
  };
  return all;
}

class PictureFault : public testing::TestWithParam<std::tuple<Show, int>> {};

TEST_P(PictureFault, EndsTheNextRunWithItsErrorAndCompleteOutputs) {
  const auto [show, index] = GetParam();
  const Fault& fault = faults()[static_cast<std::size_t>(index)];
  SCOPED_TRACE(std::string(show.name) + ", picture " + fault.what);
  if (fault.needs_permissions && !can_drop_privileges())
    GTEST_SKIP() << "permissions are not checked for this user, and it cannot run another";
  const As as = fault.needs_permissions ? As::nobody : As::me;

  Folder dir;
  fs::copy_file(kShare / show.picture, dir / show.picture);
  fs::permissions(dir / show.picture,
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  Folder out;
  const auto render_into = [&](const std::string& prefix) {
    return render(
        {show.name, "--dir", dir.path().string(), "--clock", "12:00:00", "-q", "--trace",
         (out / (prefix + ".jsonl")).string(), "--final-text", (out / (prefix + ".txt")).string(),
         "--screenshot", (out / (prefix + ".png")).string()},
        as);
  };
  const RenderRun good = render_into("good");
  ASSERT_EQ(good.exit_code, 0) << good.err;

  fault.spoil(dir / show.picture);
  const RenderRun spoiled = render_into("spoiled");
  EXPECT_EQ(spoiled.exit_code, 3) << spoiled.err;
  const std::regex report(std::string(fault.message) + " in module " + show.module +
                          " at address [0-9A-F]{4}:[0-9A-F]{4}\n");
  EXPECT_TRUE(std::regex_search(spoiled.err, report)) << spoiled.err;
  const std::string trace = read_file(out / "spoiled.jsonl");
  EXPECT_NE(trace.find("\"error\":" + std::to_string(fault.error) + ","), std::string::npos);
  EXPECT_NE(trace.find("\"end\":\"error\"}"), std::string::npos);
  // The picture is loaded in the show's graphics mode, where the script stops.
  EXPECT_EQ(read_file(out / "spoiled.txt"), "graphics\n");
  EXPECT_EQ(out.names_below(),
            (std::vector<std::string>{"good.jsonl", "good.png", "good.txt", "spoiled.jsonl",
                                      "spoiled.png", "spoiled.txt"}));
}

INSTANTIATE_TEST_SUITE_P(BothShows, PictureFault,
                         testing::Combine(testing::Values(kVga, kCga),
                                          testing::Range(0, static_cast<int>(faults().size()))),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace quib::faults
