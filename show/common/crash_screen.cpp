/*
 * Switches to text mode and clears before printing, then changes the colour ahead of the lines it
 * applies to.
 */
#include "show/common/crash_screen.h"

namespace quib::show {

namespace {
constexpr int kRed = 4;
// The steady red 4 plus 16.
constexpr int kBlinkingRed = 20;
}  // namespace

void crash_screen(machine::Operations& ops) {
  ops.set_screen_mode(0);
  ops.clear_screen();
  ops.set_text_colour(kBlinkingRed);
  ops.print_line(kCrashBorder);
  ops.set_text_colour(kRed);
  ops.print_line(kCrashFirstMessage);
  ops.print_line(kCrashSecondMessage);
  ops.set_text_colour(kBlinkingRed);
  ops.print_line(kCrashBorder);
  ops.print_line("");
}

}  // namespace quib::show
