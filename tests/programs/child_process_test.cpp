// The tests' launcher, which every test that runs a program starts it through: the program
// found in PATH, the environment and cores the test gives it, a start that fails said as an
// exception, and the waits' answers.
#include "tests/support/child_process.h"

#include <sched.h>
#include <signal.h>

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/program_output.h"
#include "tests/support/temp_folder.h"

namespace quib::test {
namespace {

using namespace std::chrono_literals;

// A program given by name is looked up in our PATH even where the child's whole environment,
// which then has no PATH, is given; every variable reaches it as given, an empty one too.
TEST(ChildProcess, AWholeEnvironmentIsTheChildsAndItsProgramIsFoundInOurPath) {
  const TempFolder folder;
  const pid_t child = start_child({"env"}, {.output = folder / "env.txt"},
                                  {.whole_environment = {{{"EMPTY", ""}, {"ONE", "1"}}}});
  ASSERT_EQ(wait_for_child(child, 30), 0);
  EXPECT_EQ(read_file(folder / "env.txt"), "EMPTY=\nONE=1\n");
}

TEST(ChildProcess, RunsOnTheCoresGiven) {
  cpu_set_t ours;
  ASSERT_EQ(::sched_getaffinity(0, sizeof ours, &ours), 0);
  int core = 0;
  while (!CPU_ISSET(core, &ours)) ++core;
  const TempFolder folder;
  const pid_t child = start_child({"grep", "Cpus_allowed_list", "/proc/self/status"},
                                  {.output = folder / "status.txt"}, {.cores = {core}});
  ASSERT_EQ(wait_for_child(child, 30), 0);
  EXPECT_EQ(read_file(folder / "status.txt"), "Cpus_allowed_list:\t" + std::to_string(core) + "\n");
}

TEST(ChildProcess, AChildThatCannotStartIsAnExceptionThatSaysWhy) {
  const TempFolder folder;
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    ChildStreams streams;
    ChildSettings settings;
    std::string said;
  };
  const Case cases[] = {
      {"no such program",
       {"/nonexistent/program"},
       {},
       {},
       "cannot start /nonexistent/program: No such file or directory"},
      {"no such program in PATH",
       {"quib-no-such-program"},
       {},
       {},
       "cannot start quib-no-such-program: No such file or directory"},
      {"no such folder",
       {"/bin/true"},
       {},
       {.directory = folder / "nowhere"},
       "cannot start /bin/true (its folder): No such file or directory"},
      {"a stream's file that cannot be made",
       {"/bin/true"},
       {.error = folder / "no" / "err"},
       {},
       "cannot start /bin/true (its standard streams): No such file or directory"},
  };
  for (const Case& c : cases) {
    try {
      const pid_t child = start_child(c.argv, c.streams, c.settings);
      wait_for_child(child, 30);
      ADD_FAILURE() << c.what << ": started";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.said) << c.what;
    }
  }
}

// wait_for_end leaves a child that runs on alone, and tells a signal's end as a shell does;
// wait_for_child kills a child that outlives its time.
TEST(ChildProcess, TheWaitsTellARunningChildAndASignalsEnd) {
  const pid_t sleeper = start_child({"sleep", "30"}, {});
  EXPECT_EQ(wait_for_end(sleeper, 20ms), std::nullopt);
  ::kill(sleeper, SIGTERM);
  EXPECT_EQ(wait_for_end(sleeper, 10s), 128 + SIGTERM);
  EXPECT_EQ(wait_for_child(start_child({"sleep", "30"}, {}), 0.05), -2);
  EXPECT_EQ(wait_for_child(start_child({"sh", "-c", "exit 7"}, {})), 7);
}

}  // namespace
}  // namespace quib::test
