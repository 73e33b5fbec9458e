/*
 * Plays three cycles, each of four greeting turns and then a noise phase. A turn prints the
 * greeting and the slogan at random places, draws circles with ten tones each, prints the slogan
 * again where it stood and ends on the theme tune. The nested loops share `v` but count in
 * different fields, so an inner loop leaves the outer counters alone. Random numbers are taken in
 * a fixed order, and moving one draw changes every value after it.
 */
#include <string>

#include "show/cga/scenes.h"
#include "show/common/counted_loop.h"
#include "show/common/tunes.h"

namespace quib::show::cga {

namespace {

// Colour -1 stands for the current foreground colour, 1 after the switch to mode 2.
constexpr int kForeground = -1;

void slogan(machine::Operations& ops) {
  ops.print_text(" MAKe ");
  ops.print_text("IT");
  ops.print_text(" STOP!! ");
}

}  // namespace

void greeting_turn(machine::Operations& ops, QuibcgahVariables& v) {
  v.slogan_column = single(next_random(ops) * 30 + 1);
  v.slogan_row = single(next_random(ops) * 20 + 1);

  const int greeting_row = round_to_integer(next_random(ops) * 14 + 1);
  const int greeting_column = round_to_integer(next_random(ops) * 20 + 1);
  ops.move_text_cursor(greeting_row, greeting_column);
  ops.print_line("HELLO");

  ops.move_text_cursor(round_to_integer(v.slogan_row), round_to_integer(v.slogan_column));
  slogan(ops);

  // From 0.2 up to 3.2: 10 to 145 passes, never a step small enough to stall the loop.
  v.circle_step = single(next_random(ops) * 3 + kTwoTenths);
  counted_loop(v.main_counter, 1, 30, v.circle_step, [&] {
    // Two statements keep x drawn before y; as arguments of one call their order would be
    // unspecified.
    const Single x = single(next_random(ops) * 640);
    const Single y = single(next_random(ops) * 200);
    ops.set_first_point(x, y);
    ops.draw_circle(single(next_random(ops) * 70), kForeground);
    counted_loop(v.tone_counter, 1, 10, 1, [&] {
      // The pitch climbs with the pass: from 37 to 237 at counter 1, up to 1310 near 30.
      ops.play_tone(round_to_integer(37 * ext(v.main_counter) + next_random(ops) * 200), kOneTenth);
    });
  });

  ops.move_text_cursor(round_to_integer(v.slogan_row), round_to_integer(v.slogan_column));
  slogan(ops);

  v.tune_head = kThemeHead;
  v.tune_tail = kThemeTail;
  ops.play_music(ops.join_strings(v.tune_head, v.tune_tail));
}

void greeting_cycle(machine::Operations& ops, QuibcgahVariables& v) {
  int cycle = 0;  // the scenes' own count, apart from the script's variables
  counted_loop(v.cycle_counter, 1, 3, 1, [&] {
    ++cycle;
    ops.mark_scene("greeting cycle " + std::to_string(cycle));
    counted_loop(v.turn_counter, 1, 4, 1, [&] { greeting_turn(ops, v); });
    ops.mark_scene("noise phase " + std::to_string(cycle));
    noise_phase(ops, v);
  });
}

}  // namespace quib::show::cga
