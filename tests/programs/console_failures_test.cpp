// quib-machine when things go wrong around it: answers that cannot be written, a folder where a
// file is wanted, a signal while its WAV is still a temporary file, lines too long for memory,
// sessions of any length, and lines meant for the terminal.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "run_tool.h"
#include "tests/support/sanitizers.h"

namespace quib::test {
namespace {

// Far more answers than a pipe holds, so that a reader that leaves early is noticed.
std::string many_commands() {
  std::string script;
  for (int i = 0; i < 50000; ++i) script += "random_next\n";
  return script;
}

TEST(ConsoleFailures, AnswersThatCannotBeWrittenAreExitOneWithTheReason) {
  TempFolder folder;
  std::ofstream(folder / "commands") << many_commands();
  const std::string machine = bin("quib-machine") + " --json " + (folder / "commands").string() +
                              " 2>" + (folder / "err").string();
  const std::string code = "echo $? >" + (folder / "code").string();
  const struct {
    const char* what;
    std::string shell;
    const char* reason;
  } cases[] = {
      {"a full disk", machine + " >/dev/full; " + code, "No space left on device"},
      {"a closed descriptor", machine + " >&-; " + code, "standard output"},
      {"a reader gone early", "{ " + machine + "; " + code + "; } | head -c 10 >/dev/null",
       "Broken pipe"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(std::system(c.shell.c_str()), 0) << c.what;
    EXPECT_EQ(read_file(folder / "code"), "1\n") << c.what;
    const std::string err = read_file(folder / "err");
    EXPECT_NE(err.find("cannot write the standard output"), std::string::npos) << c.what << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << c.what << err;
  }
}

TEST(ConsoleFailures, AFolderAsInputOrAsTheWavIsRefusedBeforeAnyCommand) {
  TempFolder folder;
  TempFolder io;
  std::ofstream(io / "commands") << "random_next\n";
  const std::string commands = (io / "commands").string();
  const struct {
    std::vector<std::string> args;
    std::filesystem::path input;
    int code;
    const char* reason;
  } cases[] = {
      {{folder.path().string()}, commands, 2, "is a folder"},
      {{}, folder.path(), 2, "Is a directory"},  // standard input on a folder
      {{"--wav", folder.path().string()}, commands, 1, "is a folder"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{bin("quib-machine")};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const int code = wait_for_child(start_child(argv, {c.input, io / "out", io / "err"}));
    EXPECT_EQ(code, c.code) << c.reason;
    EXPECT_EQ(read_file(io / "out"), "") << c.reason;
    EXPECT_NE(read_file(io / "err").find(c.reason), std::string::npos) << read_file(io / "err");
  }
  EXPECT_TRUE(folder.names().empty());
}

// Ctrl+C or SIGTERM while the console waits for its next line: exit 128 + the signal, and
// nothing left in the WAV's folder, neither the WAV nor its temporary file.
TEST(ConsoleFailures, ASignalLeavesNoTemporaryWavBehind) {
  for (const auto& [signal_number, code] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    TempFolder folder;
    const auto commands = folder / "commands";
    ASSERT_EQ(::mkfifo(commands.c_str(), 0600), 0);
    // Held open for writing (and reading, so that opening it does not wait), so that the
    // console's input never ends by itself.
    const int writer = ::open(commands.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    std::filesystem::create_directory(folder / "sound");
    const pid_t child =
        start_child({bin("quib-machine"), "--wav", (folder / "sound" / "x.wav").string()},
                    {commands, folder / "out", folder / "err"});
    const std::string line = "play_tone 440 1\n";
    ASSERT_EQ(::write(writer, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    const auto sound_files = [&] {
      const std::filesystem::directory_iterator names(folder / "sound");
      return std::distance(begin(names), end(names));
    };
    // The temporary file stands once the console has started; once it has done the line, it
    // waits in a read of its input for the next (its answers to a file are written at the end).
    const auto reading_its_input = [&] {
      std::ifstream syscall("/proc/" + std::to_string(child) + "/syscall");
      std::string number, fd;
      syscall >> number >> fd;
      return number == std::to_string(SYS_read) && fd == "0x0";
    };
    for (int i = 0; i < 6000 && (sound_files() == 0 || !reading_its_input()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(sound_files(), 1);
    ASSERT_TRUE(reading_its_input()) << "the console waits for its next line";
    ::kill(child, signal_number);
    EXPECT_EQ(wait_for_child(child), code) << signal_number;
    ::close(writer);
    EXPECT_EQ(sound_files(), 0) << signal_number;
  }
}

struct Measured {
  int exit_code = -1;
  long peak_kilobytes = 0;
};

// quib-machine with these arguments and standard input from `input`, its peak of memory kept.
Measured run_measured(const std::vector<std::string>& args, const std::filesystem::path& input,
                      const TempFolder& io) {
  std::vector<std::string> argv{bin("quib-machine")};
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t child = start_child(argv, {input, io / "out", io / "err"});
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status)) return {};
  return {WEXITSTATUS(status), usage.ru_maxrss};
}

// A line longer than any command is a bad line, read to its end in little memory, from a file
// as from standard input; the lines after it run. A 32 MB line took 130 MB, and more under a
// memory limit ended the session without a word on standard input.
TEST(ConsoleFailures, ALineTooLongIsABadLineReadInLittleMemory) {
  TempFolder io;
  const std::filesystem::path commands = io / "commands";
  std::ofstream(commands) << "print_text \"" << std::string(32 << 20, 'x') << "\"\nrandom_next\n";
  const std::string expected =
      "{\"line\":1,\"bad\":\"the line is longer than 1048576 bytes\"}\n"
      "{\"line\":2,\"op\":\"random_next\",\"result\":0.7055475115776062}\n";
  for (const bool as_file : {true, false}) {
    const Measured run = as_file ? run_measured({"--json", commands.string()}, "/dev/null", io)
                                 : run_measured({"--json"}, commands, io);
    EXPECT_EQ(run.exit_code, 0) << read_file(io / "err");
    EXPECT_EQ(read_file(io / "out"), expected) << (as_file ? "a file" : "standard input");
    EXPECT_EQ(read_file(io / "err"), "");
    // The address sanitizer keeps what is freed for a while, so that memory in use cannot be
    // told from memory once used.
#ifndef QUIB_ADDRESS_SANITIZER
    EXPECT_LT(run.peak_kilobytes, 16 * 1024) << (as_file ? "a file" : "standard input");
#endif
  }
}

// A long session keeps nothing for each command once it has run: without --wav, nothing of the
// speaker's events (kept for good, two million tones took 50 MB more than one).
TEST(ConsoleFailures, ALongSessionKeepsNothingOfEachCommand) {
#ifdef QUIB_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer keeps freed memory for a while";
#endif
  TempFolder io;
  const auto session_of = [&](int tones) {
    const std::filesystem::path commands = io / "commands";
    std::ofstream out(commands);
    for (int i = 0; i < tones; ++i) out << "play_tone 440 1\n";
    out.close();
    const Measured run = run_measured({}, commands, io);
    EXPECT_EQ(run.exit_code, 0) << read_file(io / "err");
    return run.peak_kilobytes;
  };
  const long one = session_of(1);
  const long many = session_of(2'000'000);
  EXPECT_LT(many - one, 4 * 1024) << "a session of one tone took " << one << " kB, of many " << many
                                  << " kB";
}

// An unknown command is quoted in the answer for people; its control bytes are written as
// \xHH rather than sent to the terminal, and bytes that are not UTF-8 likewise.
TEST(ConsoleFailures, ControlBytesOfALineAreNotSentToTheTerminal) {
  const ToolRun run = run_tool("quib-machine", {},
                               "clear\x1b[2J\x07\x9b"
                               "1m\xc3\xa9t\xc2\x9b\n");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "1: cannot run this line: unknown command clear\\x1b[2J\\x07\\x9b1m\xc3\xa9t"
            "\\xc2\\x9b\n");
}

}  // namespace
}  // namespace quib::test
