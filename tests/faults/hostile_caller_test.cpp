// quib-render started as a careless or hostile caller would: with standard output or error
// closed, with standard output a pipe that closes, a full device or nothing; interrupted while
// it replaces an earlier run's frames or while it writes its outputs at the end; with names as
// long as a name may be; on a narrow terminal. No output file is ever corrupted or mixed, and
// no failure is reported as success.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fault_run.h"
#include "media/png_file.h"
#include "tests/support/child_process.h"
#include "tests/support/program_output.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_names.h"

namespace quib::faults {
namespace {

const std::string kShare = std::string(QUIB_BINARY_DIR) + "/share";
constexpr double kLongestRunSeconds = 120;

std::vector<std::string> render_argv(const std::vector<std::string>& args) {
  std::vector<std::string> argv{test::bin("quib-render")};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// Runs quib-render with these streams; its exit code (-2 when it hung).
int render_with(const std::vector<std::string>& args, const test::ChildStreams& streams) {
  return test::wait_for_child(test::start_child(render_argv(args), streams), kLongestRunSeconds);
}

using test::names_below;
using test::split_lines;
using test::ticks_played;

// Polls until `ready` holds (true) or a minute has passed (false).
bool wait_until(const std::function<bool()>& ready) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < deadline) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// With a standard descriptor closed, the first file opened would take its number, and the
// program's own text would go into that file.
struct ClosedCase {
  const char* what;
  bool stdout_closed;  // else standard error
  bool picture_missing;
  std::vector<std::string> outputs;
  int exit_code;
  std::function<void(const Folder& out)> check;
};

const std::vector<ClosedCase>& closed_cases() {
  static const std::vector<ClosedCase> cases = {
      // The trace cannot reach a closed standard output: a failure, and nothing is committed.
      {"standard output, the trace to it",
       true,
       false,
       {"--trace", "-", "--screenshot", "s.png"},
       1,
       [](const Folder& out) { EXPECT_EQ(out.names(), std::vector<std::string>{}); }},
      // The error report's line goes to standard error, not into the picture or the trace.
      {"standard error, an error report and a screenshot",
       false,
       true,
       {"--screenshot", "s.png"},
       3,
       [](const Folder& out) {
         const auto picture = media::read_png(out / "s.png");
         EXPECT_EQ(picture.width, 320);
         EXPECT_EQ(picture.height, 200);
       }},
      {"standard error, an error report and a trace",
       false,
       true,
       {"--trace", "t.jsonl"},
       3,
       [](const Folder& out) {
         const auto lines = split_lines(read_file(out / "t.jsonl"));
         ASSERT_GT(lines.size(), 3u);
         for (const auto& line : lines)
           EXPECT_TRUE(nlohmann::json::accept(line)) << line.substr(0, 200);
       }},
  };
  return cases;
}

class ClosedDescriptor : public testing::TestWithParam<std::size_t> {};

TEST_P(ClosedDescriptor, TakesNoOutputFileOver) {
  const ClosedCase& c = closed_cases()[GetParam()];
  SCOPED_TRACE(c.what);
  Folder empty;
  Folder out;
  Folder io;
  const std::string dir = c.picture_missing ? empty.path().string() : kShare;
  std::vector<std::string> args = {"vga", "--dir", dir, "--clock", "00:00:00", "-q"};
  for (std::size_t i = 0; i < c.outputs.size(); ++i)
    args.push_back(i % 2 == 1 && c.outputs[i] != "-" ? (out / c.outputs[i]).string()
                                                     : c.outputs[i]);
  test::ChildStreams streams;
  if (c.stdout_closed) {
    streams.output = "";
    streams.error = io / "stderr";
  } else {
    streams.error = "";
  }
  EXPECT_EQ(render_with(args, streams), c.exit_code);
  if (c.stdout_closed) {
    EXPECT_NE(read_file(io / "stderr").find("cannot write the trace to standard output"),
              std::string::npos)
        << read_file(io / "stderr");
  }
  c.check(out);
}

INSTANTIATE_TEST_SUITE_P(EachCase, ClosedDescriptor, testing::Range<std::size_t>(0, 3),
                         [](const auto& info) {
                           return test::test_name_of(closed_cases()[info.param].what);
                         });

// The trace on a standard output that fails: a pipe whose reader has gone, a full device, a
// closed descriptor. A failure with its message, not a summary of success, and no death by
// SIGPIPE.
enum class BadOutput { pipe_closed_early, full_device, closed };

class FailingStandardOutput : public testing::TestWithParam<BadOutput> {};

TEST_P(FailingStandardOutput, GivesCode1AndSaysWhy) {
  Folder io;
  test::ChildStreams streams;
  streams.error = io / "stderr";
  int pipe_fds[2] = {-1, -1};
  switch (GetParam()) {
    case BadOutput::pipe_closed_early:
      ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
      streams.output = "/dev/fd/" + std::to_string(pipe_fds[1]);
      break;
    case BadOutput::full_device: streams.output = "/dev/full"; break;
    case BadOutput::closed: streams.output = ""; break;
  }
  const pid_t child = test::start_child(
      render_argv({"cga", "--dir", kShare, "--clock", "00:00:00", "-q", "--trace", "-"}), streams);
  if (pipe_fds[0] >= 0) {
    // Like `| head -c 10`.
    ::close(pipe_fds[1]);
    char first[10];
    EXPECT_EQ(::read(pipe_fds[0], first, sizeof first), 10);
    ::close(pipe_fds[0]);
  }
  EXPECT_EQ(test::wait_for_child(child, kLongestRunSeconds), 1);
  const std::string err = read_file(io / "stderr");
  EXPECT_NE(err.find("quib-render: cannot write the trace to standard output: "), std::string::npos)
      << err;
  EXPECT_EQ(err.find("ticks played"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(EachWay, FailingStandardOutput,
                         testing::Values(BadOutput::pipe_closed_early, BadOutput::full_device,
                                         BadOutput::closed),
                         [](const auto& info) -> std::string {
                           switch (info.param) {
                             case BadOutput::pipe_closed_early: return "pipe_closed_early";
                             case BadOutput::full_device: return "full_device";
                             case BadOutput::closed: return "closed";
                           }
                           return "unknown";
                         });

std::vector<std::string> frame_names(std::int64_t every, std::int64_t end) {
  std::vector<std::string> names;
  for (std::int64_t tick = 0; tick <= end; tick += every) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%08lld.png", static_cast<long long>(tick));
    names.push_back(name);
  }
  return names;
}

// A frames folder holds the frames of exactly one complete run: an interrupted run with -y
// leaves the earlier frames as they were, and a complete one leaves none of them.
TEST(FramesFolder, HoldsTheFramesOfExactlyOneWholeRun) {
  Folder out;
  const fs::path frames = out / "frames";
  const auto render_frames = [&](std::int64_t every) {
    return render({"cga", "--dir", kShare, "--clock", "00:00:00", "-q", "-y", "--frames",
                   frames.string(), "--every", std::to_string(every)});
  };
  const RenderRun first = render_frames(40);
  ASSERT_EQ(first.exit_code, 0) << first.err;
  const std::int64_t end = ticks_played(first.err);
  ASSERT_EQ(names_below(frames), frame_names(40, end));
  const std::string last_frame = frame_names(40, end).back();
  const std::string last_bytes = read_file(frames / last_frame);

  // Interrupted once it has written a good many frames of its own.
  Folder io;
  const pid_t second =
      test::start_child(render_argv({"cga", "--dir", kShare, "--clock", "00:00:00", "-q", "-y",
                                     "--frames", frames.string(), "--every", "13"}),
                        test::ChildStreams{.error = io / "stderr"});
  const std::size_t earlier = frame_names(40, end).size();
  EXPECT_TRUE(wait_until([&] { return names_below(frames).size() > earlier + 200; }));
  ::kill(second, SIGINT);
  EXPECT_EQ(test::wait_for_child(second, kLongestRunSeconds), 130) << read_file(io / "stderr");
  EXPECT_EQ(names_below(frames), frame_names(40, end));
  EXPECT_TRUE(read_file(frames / last_frame) == last_bytes);

  const RenderRun third = render_frames(60);
  ASSERT_EQ(third.exit_code, 0) << third.err;
  EXPECT_EQ(names_below(frames), frame_names(60, end));
}

// With every descriptor in use (ulimit -n 8 and five outputs open), the first frame cannot be
// written: a failure, and the frames' folder is left as it was, though it cannot be read
// without a descriptor.
TEST(FramesFolder, WithNoDescriptorLeftLeavesNothingBehind) {
  Folder out;
  fs::create_directory(out / "frames");
  Folder io;
  test::ChildSettings settings;
  settings.open_files_limit = 8;
  std::vector<std::string> args = {"cga",      "--dir", kShare,     "--clock",
                                   "00:00:00", "-q",    "--frames", (out / "frames").string()};
  for (const auto& [option, name] : {std::pair{"--trace", "t.jsonl"},
                                     {"--wav", "w.wav"},
                                     {"--screenshot", "s.png"},
                                     {"--final-text", "f.txt"},
                                     {"--stdout", "o.txt"}})
    args.insert(args.end(), {option, (out / name).string()});
  const int code = test::wait_for_child(
      test::start_child(render_argv(args), test::ChildStreams{.error = io / "stderr"}, settings),
      kLongestRunSeconds);
  EXPECT_EQ(code, 1) << read_file(io / "stderr");
  EXPECT_NE(read_file(io / "stderr").find("Too many open files"), std::string::npos)
      << read_file(io / "stderr");
  EXPECT_EQ(names_below(out.path()), std::vector<std::string>{"frames"});
}

// Names as long as a name may be (255 bytes) leave no room for a temporary name that adds to
// them; every output still takes one.
TEST(LongNames, EveryOutputTakesANameOf250Bytes) {
  Folder out;
  const std::vector<std::string> options = {"--trace",  "--screenshot", "--final-text",
                                            "--stdout", "--wav",        "--frames"};
  std::vector<std::string> args = {"vga",      "--dir", kShare,    "--clock",
                                   "00:00:00", "-q",    "--every", "1000"};
  std::vector<std::string> names;
  for (std::size_t i = 0; i < options.size(); ++i) {
    names.push_back(std::string(1, static_cast<char>('a' + i)) + std::string(249, 'x'));
    args.insert(args.end(), {options[i], (out / names.back()).string()});
  }
  const RenderRun run = render(args);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(out.names(), names);
  EXPECT_FALSE(read_file(out / names[4]).empty());
}

// Ctrl+C while the last outputs are written: none of them is committed, exit code 130. The run
// is held at its WAV's close (the WAV written last, after the trace, the screenshot and the
// final text) until the signal has been sent.
TEST(InterruptAtTheEnd, CommitsNothingAndExits130) {
  Folder out;
  Folder io;
  const fs::path hold = io / "hold";
  ASSERT_EQ(::mkfifo(hold.c_str(), 0600), 0);
  test::ChildSettings held_at_the_close;
  held_at_the_close.environment = {{"LD_PRELOAD", QUIB_HOLD_WAV_CLOSE},
                                   {"QUIB_HOLD_FIFO", hold.string()}};
  const pid_t child = test::start_child(
      render_argv({"vga", "--dir", kShare, "--clock", "00:00:00", "-q", "--trace",
                   (out / "t.jsonl").string(), "--screenshot", (out / "s.png").string(),
                   "--final-text", (out / "f.txt").string(), "--wav", (out / "w.wav").string()}),
      test::ChildStreams{.error = io / "stderr"}, held_at_the_close);
  // The FIFO opens for writing once the held program has opened it for reading.
  int held = -1;
  EXPECT_TRUE(wait_until([&] {
    held = ::open(hold.c_str(), O_WRONLY | O_NONBLOCK);
    return held >= 0;
  })) << read_file(io / "stderr");
  ::kill(child, SIGINT);
  if (held >= 0) ::close(held);
  EXPECT_EQ(test::wait_for_child(child, kLongestRunSeconds), 130) << read_file(io / "stderr");
  EXPECT_EQ(out.names(), std::vector<std::string>{});
}

// What a CGA render writes on a terminal of its own of `size` (the default when null) whose TERM
// is `term`, and whether it exited 0. Started through forkpty, not the tests' launcher, which
// gives a child files for its streams and no terminal.
struct TerminalRun {
  std::string shown;
  bool succeeded = false;
};

TerminalRun render_on_a_terminal(const char* term, const winsize* size) {
  std::vector<std::string> text = render_argv({"cga", "--dir", kShare, "--clock", "00:00:00"});
  std::vector<char*> argv;
  for (auto& a : text) argv.push_back(a.data());
  argv.push_back(nullptr);
  int terminal = -1;
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, size);
  if (child < 0) throw std::runtime_error("forkpty failed");
  if (child == 0) {
    ::setenv("TERM", term, 1);
    ::execv(argv[0], argv.data());
    std::_Exit(127);
  }
  TerminalRun run;
  char block[4096];
  for (ssize_t got; (got = ::read(terminal, block, sizeof block)) > 0;)
    run.shown.append(block, got);
  ::close(terminal);
  int status = 0;
  ::waitpid(child, &status, 0);
  run.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// On a terminal narrower than the progress line, the line is cut to fit, so that each one is
// drawn over the one before instead of wrapping onto new rows.
TEST(Progress, FitsANarrowTerminal) {
  constexpr int kColumns = 40;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = kColumns;
  // xterm: a terminal that erases lines, whatever the test's is.
  const auto [shown, succeeded] = render_on_a_terminal("xterm", &size);
  EXPECT_TRUE(succeeded) << shown;

  // Each drawing begins by going back to the line's start and clearing it; the last piece is
  // the summary, a line of its own.
  const std::string redraw = "\r\033[K";
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at <= shown.size();) {
    const std::size_t next = shown.find(redraw, at);
    pieces.push_back(shown.substr(at, next == std::string::npos ? std::string::npos : next - at));
    if (next == std::string::npos) break;
    at = next + redraw.size();
  }
  ASSERT_GE(pieces.size(), 3u) << shown;
  EXPECT_NE(pieces.back().find("ticks played"), std::string::npos) << shown;
  std::size_t drawn = 0;
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    EXPECT_LT(pieces[i].size(), static_cast<std::size_t>(kColumns)) << pieces[i];
    if (pieces[i].rfind("quib-render: cga ", 0) == 0) ++drawn;
  }
  EXPECT_GE(drawn, 1u) << shown;
}

// A terminal that calls itself dumb cannot erase a line: no progress line is drawn on it, and
// nothing but the summary is written.
TEST(Progress, IsNotDrawnOnADumbTerminal) {
  const auto [shown, succeeded] = render_on_a_terminal("dumb", nullptr);
  EXPECT_TRUE(succeeded) << shown;
  EXPECT_EQ(shown.find('\033'), std::string::npos) << shown;
  EXPECT_EQ(split_lines(shown).size(), 1u) << shown;
  EXPECT_NE(shown.find("ticks played"), std::string::npos) << shown;
}

}  // namespace
}  // namespace quib::faults
