// Every output of every tool where its name is already taken, or leads elsewhere: a file (with
// and without -y), a link to a file, a link to nothing, a device, a FIFO, a file that may not be
// written, a file size limit. Each run is checked for its exit code, its message, the bytes of
// what was there before, and that no temporary is left anywhere.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fault_run.h"
#include "media/end_cleanup.h"
#include "media/output_file.h"
#include "media/png_file.h"
#include "tests/support/child_process.h"

namespace quib::faults {
namespace {

const std::string kShare = std::string(QUIB_BINARY_DIR) + "/share";
constexpr double kLongestRunSeconds = 120;
const std::string kOldBytes = "the user's own file";

struct Invocation {
  std::vector<std::string> argv;
  std::string input;  // standard input
};

// One tool writing one of its outputs.
struct Writer {
  const char* name;
  std::function<Invocation(const fs::path& output, bool overwrite, const fs::path& picture)> make;
  bool into_a_fifo = true;  // a WAV file is completed by going back to its header
  bool slow = false;        // a video: only where it shows something of its own
};

Invocation render_writing(const char* option, const fs::path& output, bool overwrite) {
  Invocation run{{test::bin("quib-render"), "cga", "--dir", kShare, "--clock", "00:00:00", "-q",
                  option, output.string()},
                 {}};
  if (std::string(option) == "--video") run.argv.insert(run.argv.end(), {"--hold", "0"});
  if (overwrite) run.argv.push_back("-y");
  return run;
}

Invocation machine_writing(const std::string& input, const std::vector<std::string>& args,
                           bool overwrite) {
  Invocation run{{test::bin("quib-machine")}, input};
  run.argv.insert(run.argv.end(), args.begin(), args.end());
  if (overwrite) run.argv.push_back("-y");
  return run;
}

const std::vector<Writer>& writers() {
  static const std::vector<Writer> all = {
      {"RenderWav", [](auto out, bool y, auto) { return render_writing("--wav", out, y); }, false},
      {"RenderTrace", [](auto out, bool y, auto) { return render_writing("--trace", out, y); }},
      {"RenderScreenshot",
       [](auto out, bool y, auto) { return render_writing("--screenshot", out, y); }},
      {"RenderFinalText",
       [](auto out, bool y, auto) { return render_writing("--final-text", out, y); }},
      {"RenderStdout", [](auto out, bool y, auto) { return render_writing("--stdout", out, y); }},
      {"RenderVideo", [](auto out, bool y, auto) { return render_writing("--video", out, y); },
       true, true},
      {"MachineWav",
       [](auto out, bool y, auto) {
         return machine_writing("play_tone 440 5\nadvance 100\n", {"--wav", out.string()}, y);
       },
       false},
      {"MachineScreen",
       [](auto out, bool y, auto) {
         return machine_writing("set_screen_mode 13\nscreen " + out.string() + "\n", {}, y);
       }},
      {"Picture",
       [](auto out, bool y, auto picture) {
         Invocation run{{test::bin("quib-picture"), picture.string(), out.string(), "--mode", "13"},
                        {}};
         if (y) run.argv.push_back("-y");
         return run;
       }},
  };
  return all;
}

struct Outcome {
  int exit_code = -1;
  std::string said;  // standard output and error
};

// The folders of one case: the output's name in `out`, what a link leads to in `real`.
struct Places {
  Folder out;
  Folder real;
  Folder io;
  fs::path name(const Writer& w) const {
    return out / (std::string(w.name) == "RenderVideo" ? "output.mkv" : "output");
  }
  fs::path target(const Writer& w) const {
    return real / (std::string(w.name) == "RenderVideo" ? "target.mkv" : "target");
  }
  // No temporary and no scratch file is left in either folder.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> left;
    for (const Folder* folder : {&out, &real})
      for (const auto& name : folder->names_below())
        if (name.find(".partial") != std::string::npos || name.find(".sound") != std::string::npos)
          left.push_back(name);
    return left;
  }
};

Outcome run(const Places& places, const Invocation& invocation,
            const test::ChildSettings& settings = {}) {
  std::ofstream(places.io / "in") << invocation.input;
  const test::ChildStreams streams{places.io / "in", places.io / "out", places.io / "err"};
  Outcome outcome;
  outcome.exit_code = test::wait_for_child(test::start_child(invocation.argv, streams, settings),
                                           kLongestRunSeconds);
  outcome.said = read_file(places.io / "out") + read_file(places.io / "err");
  return outcome;
}

std::string bytes_of(const fs::path& file) { return read_file(file); }

mode_t mode_of(const fs::path& file) {
  struct stat info {};
  ::stat(file.c_str(), &info);
  return info.st_mode;
}

void write_old(const fs::path& file, mode_t mode) {
  std::ofstream(file, std::ios::binary) << kOldBytes;
  ::chmod(file.c_str(), mode);
}

// A small image for quib-picture to read.
fs::path picture_input(const Places& places) {
  const fs::path input = places.io / "in.png";
  machine::ScreenPicture picture{8, 8, std::vector<std::uint8_t>(8 * 8 * 3, 90)};
  media::write_output_file(input, media::encode_png(picture), media::Existing::refused);
  return input;
}

enum class Condition {
  file_refused,
  file_replaced,
  link_refused,
  link_written_through,
  dangling_link_refused,
  dangling_link_written_through,
  device,
  fifo,
  unwritable_file,
  file_size_limit,
};

std::string name_of(Condition c) {
  switch (c) {
    case Condition::file_refused: return "FileRefused";
    case Condition::file_replaced: return "FileReplacedKeepingItsModes";
    case Condition::link_refused: return "LinkRefused";
    case Condition::link_written_through: return "LinkWrittenThrough";
    case Condition::dangling_link_refused: return "DanglingLinkRefused";
    case Condition::dangling_link_written_through: return "DanglingLinkWrittenThrough";
    case Condition::device: return "DeviceWrittenInto";
    case Condition::fifo: return "FifoWrittenInto";
    case Condition::unwritable_file: return "UnwritableFileKept";
    case Condition::file_size_limit: return "FileSizeLimit";
  }
  return "Unknown";
}

using Case = std::pair<std::size_t, Condition>;

class OutputPlaces : public testing::TestWithParam<Case> {};

// Reads a FIFO on a thread of its own until told that no writer will come again. Opened
// without waiting, so that a writer never waits for it either.
class FifoReader {
 public:
  explicit FifoReader(fs::path fifo)
      : fifo_(std::move(fifo)),
        fd_(::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)),
        thread_([this] {
          char block[65536];
          while (fd_ >= 0) {
            const ssize_t got = ::read(fd_, block, sizeof block);
            if (got > 0) {
              bytes_ += static_cast<std::size_t>(got);
              continue;
            }
            if ((got == 0 && done_.load()) || (got < 0 && errno != EAGAIN)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  ~FifoReader() {
    if (thread_.joinable()) finish();
    if (fd_ >= 0) ::close(fd_);
  }
  // Once the writer is gone: what was read.
  std::size_t finish() {
    done_.store(true);
    thread_.join();
    return bytes_;
  }

 private:
  fs::path fifo_;
  int fd_ = -1;
  std::size_t bytes_ = 0;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

TEST_P(OutputPlaces, ReplaceOnlyWhatWasAskedForAndLeaveNoTemporary) {
  const Writer& writer = writers()[GetParam().first];
  const Condition condition = GetParam().second;
  Places places;
  const fs::path name = places.name(writer);
  const fs::path target = places.target(writer);
  const fs::path picture = picture_input(places);
  const auto invocation = [&](bool overwrite) { return writer.make(name, overwrite, picture); };

  switch (condition) {
    case Condition::file_refused: {
      write_old(name, 0644);
      const Outcome outcome = run(places, invocation(false));
      EXPECT_EQ(outcome.exit_code, 1) << outcome.said;
      EXPECT_NE(outcome.said.find(name.string() + " exists already (use -y to replace it)"),
                std::string::npos)
          << outcome.said;
      EXPECT_EQ(bytes_of(name), kOldBytes);
      break;
    }
    case Condition::file_replaced: {
      write_old(name, 0640);
      const Outcome outcome = run(places, invocation(true));
      EXPECT_EQ(outcome.exit_code, 0) << outcome.said;
      EXPECT_NE(bytes_of(name), kOldBytes);
      EXPECT_EQ(mode_of(name) & 07777, 0640u);
      break;
    }
    case Condition::link_refused:
    case Condition::link_written_through: {
      write_old(target, 0604);
      fs::create_symlink(fs::relative(target, places.out.path()), name);
      const bool through = condition == Condition::link_written_through;
      const Outcome outcome = run(places, invocation(through));
      EXPECT_EQ(outcome.exit_code, through ? 0 : 1) << outcome.said;
      EXPECT_TRUE(fs::is_symlink(name));
      EXPECT_EQ(fs::read_symlink(name), fs::relative(target, places.out.path()));
      EXPECT_EQ(bytes_of(target) == kOldBytes, !through);
      EXPECT_EQ(mode_of(target) & 07777, 0604u);
      if (!through) {
        EXPECT_NE(outcome.said.find("exists already"), std::string::npos) << outcome.said;
      }
      break;
    }
    case Condition::dangling_link_refused:
    case Condition::dangling_link_written_through: {
      fs::create_symlink(target, name);
      const bool through = condition == Condition::dangling_link_written_through;
      const Outcome outcome = run(places, invocation(through));
      EXPECT_EQ(outcome.exit_code, through ? 0 : 1) << outcome.said;
      EXPECT_TRUE(fs::is_symlink(name));
      EXPECT_EQ(fs::exists(target), through);
      if (!through) {
        EXPECT_NE(outcome.said.find("exists already"), std::string::npos) << outcome.said;
      }
      break;
    }
    case Condition::device: {
      // A null device of the test's own, like /dev/null, which a rename would replace.
      if (::mknod(name.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
        GTEST_SKIP() << "only root may make a device node";
      // Nothing is replaced by writing into it, with -y or without.
      for (const bool overwrite : {true, false}) {
        const Outcome outcome = run(places, invocation(overwrite));
        EXPECT_EQ(outcome.exit_code, 0) << outcome.said;
        EXPECT_TRUE(S_ISCHR(mode_of(name)));
      }
      break;
    }
    case Condition::fifo: {
      ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0);
      FifoReader reader(name);
      const Outcome outcome = run(places, invocation(true));
      const std::size_t read = reader.finish();
      EXPECT_TRUE(S_ISFIFO(mode_of(name)));
      if (writer.into_a_fifo) {
        EXPECT_EQ(outcome.exit_code, 0) << outcome.said;
        EXPECT_GT(read, 0u);
      } else {
        EXPECT_EQ(outcome.exit_code, 1) << outcome.said;
        EXPECT_NE(outcome.said.find(name.string()), std::string::npos) << outcome.said;
      }
      break;
    }
    case Condition::unwritable_file: {
      if (!can_drop_privileges()) GTEST_SKIP() << "the file would be writable for root";
      write_old(name, 0444);
      test::ChildSettings settings;
      settings.as_nobody = true;
      const Outcome outcome = run(places, invocation(true), settings);
      EXPECT_EQ(outcome.exit_code, 1) << outcome.said;
      EXPECT_NE(outcome.said.find("cannot write " + name.string() + ": Permission denied"),
                std::string::npos)
          << outcome.said;
      EXPECT_EQ(bytes_of(name), kOldBytes);
      break;
    }
    case Condition::file_size_limit: {
      // Every one of these outputs is larger than this; the messages are not.
      write_old(name, 0644);
      test::ChildSettings settings;
      settings.file_size_limit_bytes = 512;
      const Outcome outcome = run(places, invocation(true), settings);
      EXPECT_EQ(outcome.exit_code, 1) << outcome.said;
      EXPECT_NE(outcome.said.find("File too large"), std::string::npos) << outcome.said;
      EXPECT_EQ(bytes_of(name), kOldBytes);
      break;
    }
  }
  EXPECT_EQ(places.leftovers(), std::vector<std::string>{});
}

std::vector<Case> cases() {
  const Condition all[] = {Condition::file_refused,
                           Condition::file_replaced,
                           Condition::link_refused,
                           Condition::link_written_through,
                           Condition::dangling_link_refused,
                           Condition::dangling_link_written_through,
                           Condition::device,
                           Condition::fifo,
                           Condition::unwritable_file,
                           Condition::file_size_limit};
  // The video's own paths: through a link, into a device, past a limit.
  const Condition for_the_video[] = {Condition::file_refused, Condition::link_written_through,
                                     Condition::device, Condition::file_size_limit};
  std::vector<Case> out;
  for (std::size_t w = 0; w < writers().size(); ++w) {
    if (writers()[w].slow)
      for (const Condition c : for_the_video) out.emplace_back(w, c);
    else
      for (const Condition c : all) out.emplace_back(w, c);
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(EachToolAndOutput, OutputPlaces, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(writers()[info.param.first].name) + "_" +
                                  name_of(info.param.second);
                         });

// Output names that name no file: a usage error, before anything runs.
TEST(OutputNames, AnEmptyNameOrADashIsAUsageError) {
  Places places;
  const struct {
    std::vector<std::string> argv;
    const char* said;
  } cases[] = {
      {{test::bin("quib-render"), "cga", "--wav", ""}, "--wav needs a file name"},
      {{test::bin("quib-render"), "cga", "--trace", ""}, "--trace needs a file name"},
      {{test::bin("quib-render"), "cga", "--wav", "-"}, "--wav cannot go to standard output"},
      {{test::bin("quib-render"), "cga", "--screenshot", "-"},
       "--screenshot cannot go to standard output"},
      {{test::bin("quib-machine"), "--wav", ""}, "--wav needs a file name"},
      {{test::bin("quib-machine"), "--wav", "-"}, "--wav cannot go to standard output"},
      {{test::bin("quib-picture"), "in.png", "-", "--mode", "13"},
       "OUTPUT cannot go to standard output"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = run(places, {c.argv, ""});
    EXPECT_EQ(outcome.exit_code, 2) << c.said << ": " << outcome.said;
    EXPECT_NE(outcome.said.find(c.said), std::string::npos) << outcome.said;
  }
  EXPECT_EQ(places.out.names(), std::vector<std::string>{});
  EXPECT_EQ(places.io.names(), (std::vector<std::string>{"err", "in", "out"}));
}

// A file that comes under the output's name while it is written is not replaced either.
TEST(OutputFile, AFileThatCameMeanwhileIsKept) {
  Folder folder;
  media::OutputFile file(folder / "late", media::Existing::refused);
  file.write(std::string_view("ours"));
  std::ofstream(folder / "late") << kOldBytes;
  try {
    file.commit();
    ADD_FAILURE() << "the commit replaced a file that was not ours";
  } catch (const media::OutputError& e) {
    EXPECT_NE(std::string(e.what()).find("exists already"), std::string::npos) << e.what();
  }
  EXPECT_EQ(read_file(folder / "late"), kOldBytes);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"late"});
}

// What a signal's end removes: temporaries, a folder of them, and the folders made for them,
// with nothing else touched.
TEST(EndCleanup, RemovesWhatIsHeldAndOnlyThat) {
  Folder folder;
  fs::create_directories(folder / "made" / "inner" / "fresh");
  for (const char* name : {"a.png", "b.png", "c.png"})
    std::ofstream(folder / "made" / "inner" / "fresh" / name) << name;
  std::ofstream(folder / "temporary") << "t";
  std::ofstream(folder / "released") << "r";
  std::ofstream(folder / "kept") << "k";
  using Kind = media::RemovedAtEnd::Kind;
  const media::RemovedAtEnd made(folder / "made", Kind::made_folder);
  const media::RemovedAtEnd inner(folder / "made" / "inner", Kind::made_folder);
  const media::RemovedAtEnd fresh(folder / "made" / "inner" / "fresh", Kind::folder_of_files);
  const media::RemovedAtEnd temporary(folder / "temporary", Kind::file);
  media::RemovedAtEnd released(folder / "released", Kind::file);
  released.release();
  media::clean_up_for_end();
  EXPECT_EQ(folder.names_below(), (std::vector<std::string>{"kept", "released"}));
}

// A file that another thread makes during a step (as the sound's thread makes its RF64 file)
// is not made after the end's clean-up has removed its name: the clean-up waits for the step,
// and once it has run no step may start.
TEST(EndCleanup, WaitsForAStepUnderWayAndLetsNoneStartAfter) {
  Folder folder;
  const fs::path made = folder / "made by a step";
  const media::RemovedAtEnd removal(made, media::RemovedAtEnd::Kind::file);
  std::atomic<bool> step_begun = false;
  std::thread maker([&] {
    const media::EndWaitsForStep step;
    EXPECT_TRUE(step.may_go());
    step_begun = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::ofstream(made) << "late";
  });
  while (!step_begun) std::this_thread::yield();
  media::clean_up_for_end();
  maker.join();
  EXPECT_FALSE(fs::exists(made));
  const media::EndWaitsForStep late;
  EXPECT_FALSE(late.may_go());
}

}  // namespace
}  // namespace quib::faults
