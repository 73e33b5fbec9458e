// The tools told to end by each end signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) at a few moments:
// while a show runs with its outputs half written, while a write waits on a reader that has
// stopped reading, while ffmpeg encodes, while the console or the picture converter waits for
// its input. Each ends within half a second with exit code 128 + the signal, leaves no
// temporary and no folder it made, and leaves no child process running.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "fault_run.h"
#include "tests/support/child_process.h"

namespace quib::faults {
namespace {

using namespace std::chrono_literals;

const std::string kShare = std::string(QUIB_BINARY_DIR) + "/share";
// However the program is told to end, it has ended within this.
constexpr auto kPromptEnd = 500ms;

enum class Moment {
  show_running,       // quib-render with a trace, a WAV and frames in folders it made
  stalled_reader,     // quib-render's trace to a pipe that nobody reads
  encoding,           // quib-render's video, ffmpeg at work
  waiting_for_input,  // quib-machine with a WAV, between two lines of input
  stalled_answers,    // quib-machine's answers to a pipe that nobody reads
  waiting_for_image,  // quib-picture, its output ready, its input a FIFO without a writer
};

std::string name_of(Moment m) {
  switch (m) {
    case Moment::show_running: return "RenderWhileTheShowRuns";
    case Moment::stalled_reader: return "RenderWritingToAStalledReader";
    case Moment::encoding: return "RenderWhileFfmpegEncodes";
    case Moment::waiting_for_input: return "MachineWaitingForInput";
    case Moment::stalled_answers: return "MachineWritingToAStalledReader";
    case Moment::waiting_for_image: return "PictureWaitingForItsInput";
  }
  return "Unknown";
}

std::string signal_name(int signal_number) {
  switch (signal_number) {
    case SIGINT: return "Sigint";
    case SIGTERM: return "Sigterm";
    case SIGHUP: return "Sighup";
    case SIGQUIT: return "Sigquit";
  }
  return "Signal" + std::to_string(signal_number);
}

// Polls until `ready` holds (true) or a minute has passed (false).
bool wait_until(const std::function<bool()>& ready) {
  const auto deadline = std::chrono::steady_clock::now() + 1min;
  while (std::chrono::steady_clock::now() < deadline) {
    if (ready()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

std::size_t files_below(const Folder& folder) {
  std::size_t count = 0;
  for (const auto& name : folder.names_below())
    if (fs::is_regular_file(folder / name)) ++count;
  return count;
}

// A pipe whose reader never reads: full, its writer waits.
struct StalledPipe {
  int fds[2] = {-1, -1};
  StalledPipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
  ~StalledPipe() {
    for (const int fd : fds)
      if (fd >= 0) ::close(fd);
  }
  fs::path write_end() const { return "/dev/fd/" + std::to_string(fds[1]); }
  void close_write_end() {
    ::close(fds[1]);
    fds[1] = -1;
  }
  // As full as the writer's blocks of a page can make it: the next one waits.
  bool full() const {
    int queued = 0;
    return ::ioctl(fds[0], FIONREAD, &queued) == 0 && queued > ::fcntl(fds[0], F_GETPIPE_SZ) - 4096;
  }
};

// The processes whose parent is this one: orphans of a tool that did not wait for its
// children come to us, the subreaper. They are ended and counted.
int orphans_ended() {
  int count = 0;
  for (int status = 0;;) {
    const pid_t pid = ::waitpid(-1, &status, WNOHANG);
    if (pid > 0) {
      ++count;  // one that had ended, not waited for
      continue;
    }
    if (pid < 0) return count;  // none left
    // One still runs: ended and waited for.
    for (const auto& entry : fs::directory_iterator("/proc")) {
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      const auto close = line.rfind(')');
      if (close == std::string::npos) continue;
      char state = 0;
      int parent = 0;
      if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
          parent == ::getpid()) {
        ::kill(std::stoi(entry.path().filename().string()), SIGKILL);
      }
    }
    ::waitpid(-1, &status, 0);
    ++count;
  }
}

class EndSignal : public testing::TestWithParam<std::tuple<Moment, int>> {
 protected:
  static void SetUpTestSuite() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
};

TEST_P(EndSignal, EndsAtOnceWithNothingLeftBehind) {
  const auto [moment, signal_number] = GetParam();
  Folder out;
  Folder io;
  StalledPipe pipe;
  test::ChildStreams streams{"/dev/null", io / "stdout", io / "stderr"};
  std::vector<std::string> argv;
  std::function<bool()> ready;
  int input_writer = -1;
  switch (moment) {
    case Moment::show_running:
      argv = {test::bin("quib-render"),
              "vga",
              "--dir",
              kShare,
              "-q",
              "--trace",
              (out / "t.jsonl").string(),
              "--wav",
              (out / "w.wav").string(),
              "--frames",
              (out / "a" / "b" / "c").string(),
              "--every",
              "5"};
      ready = [&] { return files_below(out) > 50; };
      break;
    case Moment::stalled_reader:
      argv = {test::bin("quib-render"), "vga", "--dir", kShare, "-q", "--trace", "-", "--wav",
              (out / "w.wav").string()};
      streams.output = pipe.write_end();
      ready = [&] { return pipe.full(); };
      break;
    case Moment::encoding:
      argv = {test::bin("quib-render"), "cga", "--dir", kShare, "-q", "--video",
              (out / "v.mkv").string()};
      ready = [&] {
        for (const auto& name : out.names()) {
          std::error_code ec;
          if (name.rfind(".v.mkv.partial", 0) == 0 && fs::file_size(out / name, ec) > 0 && !ec)
            return true;
        }
        return false;
      };
      break;
    case Moment::waiting_for_input: {
      const fs::path commands = io / "commands";
      ASSERT_EQ(::mkfifo(commands.c_str(), 0600), 0);
      // Held open for writing (and reading, so that opening it does not wait): the input never
      // ends by itself.
      input_writer = ::open(commands.c_str(), O_RDWR | O_CLOEXEC);
      const std::string line = "play_tone 440 1\n";
      ASSERT_EQ(::write(input_writer, line.data(), line.size()), static_cast<ssize_t>(line.size()));
      argv = {test::bin("quib-machine"), "--wav", (out / "x.wav").string()};
      streams.input = commands;
      ready = [&] { return !out.names().empty(); };
      break;
    }
    case Moment::stalled_answers: {
      std::ofstream commands(io / "commands");
      for (int i = 0; i < 50000; ++i) commands << "random_next\n";
      commands.close();
      argv = {test::bin("quib-machine"), "--json", "--wav", (out / "x.wav").string()};
      streams.input = io / "commands";
      streams.output = pipe.write_end();
      ready = [&] { return pipe.full(); };
      break;
    }
    case Moment::waiting_for_image: {
      const fs::path image = io / "image.png";
      ASSERT_EQ(::mkfifo(image.c_str(), 0600), 0);
      argv = {test::bin("quib-picture"), image.string(), (out / "p.raw").string(), "--mode", "13"};
      ready = [&] { return !out.names().empty(); };
      break;
    }
  }
  const pid_t child = test::start_child(argv, streams);
  if (streams.output == pipe.write_end()) pipe.close_write_end();
  const bool came = wait_until(ready);
  EXPECT_TRUE(came) << name_of(moment) << ": " << read_file(io / "stderr");

  ::kill(child, signal_number);
  const auto sent = std::chrono::steady_clock::now();
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() - sent < 20s)
    std::this_thread::sleep_for(1ms);
  const auto took = std::chrono::steady_clock::now() - sent;
  if (!WIFEXITED(status) && !WIFSIGNALED(status)) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  if (input_writer >= 0) ::close(input_writer);
  const int orphans = orphans_ended();

  EXPECT_EQ(orphans, 0) << "a child process outlived the program or was not waited for";
  EXPECT_LT(took, kPromptEnd);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 128 + signal_number);
  EXPECT_NE(read_file(io / "stderr").find(": interrupted\n"), std::string::npos)
      << read_file(io / "stderr");
  EXPECT_EQ(out.names_below(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    EachMomentAndSignal, EndSignal,
    testing::Combine(testing::Values(Moment::show_running, Moment::stalled_reader, Moment::encoding,
                                     Moment::waiting_for_input, Moment::stalled_answers,
                                     Moment::waiting_for_image),
                     testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT)),
    [](const testing::TestParamInfo<std::tuple<Moment, int>>& info) {
      return name_of(std::get<0>(info.param)) + "_" + signal_name(std::get<1>(info.param));
    });

// SIGXFSZ is ignored: past a file size limit the write fails and says so.
TEST(FileSizeLimit, IsAFailedWriteWithItsReason) {
  Folder out;
  Folder io;
  test::ChildSettings settings;
  settings.file_size_limit_bytes = 64 * 1024;
  const pid_t child = test::start_child({test::bin("quib-render"), "cga", "--dir", kShare, "-q",
                                         "--trace", (out / "t.jsonl").string()},
                                        {"/dev/null", io / "stdout", io / "stderr"}, settings);
  EXPECT_EQ(test::wait_for_child(child, 120), 1);
  EXPECT_EQ(read_file(io / "stderr"),
            "quib-render: cannot write " + (out / "t.jsonl").string() + ": File too large\n");
  EXPECT_EQ(out.names(), std::vector<std::string>{});
}

}  // namespace
}  // namespace quib::faults
