/*
 * Moves a two-line title down the screen by rewriting it one row lower on each of twelve passes,
 * then shows two text cards between tunes.
 */
#include <string>

#include "show/common/counted_loop.h"
#include "show/common/probe_routine.h"
#include "show/common/tunes.h"
#include "show/vga/scenes.h"

namespace quib::show::vga {

namespace {
constexpr std::string_view kCredits = "   quib + zonko + pelmet + redediv";
constexpr std::string_view kSubtitle = "         -=   prestnz =- ";
static_assert(kCredits.size() == 34 && kSubtitle.size() == 25);
}  // namespace

void opening(machine::Operations& ops, QuibFinVariables& v) {
  const std::string blank_credits(36, ' ');

  ops.play_music(">>>");
  counted_loop(v.main_counter, 1, 12, 1, [&] {
    const Extended r = v.main_counter;
    // The first pass has no row above to blank. At r = 5 this wipes the title from row 4; its two
    // characters left of column 4 are spaces.
    if (r > 1) {
      ops.move_text_cursor(round_to_integer(r - 1), 4);
      ops.print_line(blank_credits);
    }
    // The title fills columns 2 to 35 and so overwrites the subtitle that the previous pass left
    // here in columns 4 to 28.
    ops.move_text_cursor(round_to_integer(r), 2);
    ops.set_text_colour(round_to_integer(next_random(ops) * 150));
    ops.print_line(kCredits);
    ops.move_text_cursor(round_to_integer(r + 1), 4);
    ops.print_line(kSubtitle);
    ops.play_music(kCascadeTune);
  });
  ops.play_music(">>cdefg");
  ops.play_music("<c<c");

  // 22 line ends from row 14: the last 12 scroll the title away, the subtitle ending on row 1.
  counted_loop(v.main_counter, 1, 22, 1, [&] { ops.print_line(""); });
  ops.clear_screen();

  ops.print_line("HALP");
  probe_routine(ops, circle_in_random_colour);

  ops.move_text_cursor(13, 13);
  ops.print_line("TIDEPOOLS '13");
  ops.play_music("<<abfcga");
  // Draws before this line do not depend on the clock; those of the later scenes do.
  ops.reseed_random(ops.clock_seconds());
  ops.play_music(">a32b32g32b32a32d32");
  ops.clear_screen();
}

}  // namespace quib::show::vga
