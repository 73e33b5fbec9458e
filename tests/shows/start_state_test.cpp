// Everything either show does before it reseeds from the clock comes from the random source's
// start state, so it is the same whatever the time of day.
#include <gtest/gtest.h>

#include "show_run.h"

namespace quib::test {
namespace {

ShowRun until_the_clock_is_read(const char* show, machine::TimeOfDay start) {
  RunSettings settings;
  settings.start = start;
  settings.watch = [](const json& line, machine::Machine&) {
    return !is_op(line, "clock_seconds");
  };
  return run_show(show, settings);
}

TEST(BothShows, EverythingBeforeTheReseedIsTheSameAtAnyClock) {
  for (const char* show : {"vga", "cga"}) {
    const ShowRun noon = until_the_clock_is_read(show, kNoon);
    const ShowRun late = until_the_clock_is_read(show, {23 * 360000 + 5999});
    ASSERT_TRUE(noon.stopped_early) << show;
    EXPECT_EQ(noon.lines, late.lines) << show;
    // The cascade's draws (VGA) and the whole first probe run's are among them.
    EXPECT_GT(op_indices(noon.trace, "random_next").size(), 939u * 3) << show;
  }
}

}  // namespace
}  // namespace quib::test
