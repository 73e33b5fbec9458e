#include "show/cga/scenes.h"
#include "show/common/counted_loop.h"
#include "show/common/probe_routine.h"
#include "show/common/tunes.h"

namespace quib::show::cga {

void opening(machine::Operations& ops, QuibcgahVariables& v) {
  ops.set_screen_mode(2);
  ops.play_music(">>>");
  // Each pass writes both lines two columns further right; their leading spaces cover what the
  // pass before left, so the title slides without traces.
  counted_loop(v.main_counter, 1, 10, 1, [&] {
    const Extended c = v.main_counter;
    ops.play_music(kCascadeTune);
    ops.move_text_cursor(10, round_to_integer(c * 2));
    ops.print_line("   quib + zonko + pelmet + alcohols");
    ops.move_text_cursor(12, round_to_integer(c * 2 + 3));
    ops.print_line("     -=   prestnz =- ");
  });
  ops.play_music(">>cdefg");
  ops.play_music("<c<c");

  // 22 line ends from row 13: the last 11 scroll the title away, the subtitle ending on row 1.
  counted_loop(v.main_counter, 1, 22, 1, [&] { ops.print_line(""); });
  ops.clear_screen();

  ops.print_line("MAK IT STP PLZ");
  probe_routine(ops, circle_in_probed_colour);

  ops.move_text_cursor(13, 30);
  ops.print_line(" R U READY CUNTZOR'S ? ");
  ops.play_music("<<abfcga");
  ops.reseed_random(ops.clock_seconds());
  ops.play_music(">a32b32g32b32a32d32");
  ops.clear_screen();
}

}  // namespace quib::show::cga
