/*
 * Plays 24 greeting turns in four groups, with a noise phase after each group. The loops count in
 * fields of the shared QuibFinVariables, so nested loops need separate counters, and the greeting
 * index runs on from cycle to cycle. Reordering the random draws would give the same numbers to
 * different uses.
 */
#include <string>

#include "show/common/counted_loop.h"
#include "show/common/tunes.h"
#include "show/vga/circle_loop.h"
#include "show/vga/scenes.h"

namespace quib::show::vga {

namespace {

// " MAKe ", "IT", " STOP!! ", each word in a colour of its own.
void slogan_in_colours(machine::Operations& ops) {
  ops.set_text_colour(round_to_integer(next_random(ops) * 255));
  ops.print_text(" MAKe ");
  ops.set_text_colour(round_to_integer(next_random(ops) * 255));
  ops.print_text("IT");
  ops.set_text_colour(round_to_integer(next_random(ops) * 255));
  ops.print_text(" STOP!! ");
}

}  // namespace

void greeting_turn(machine::Operations& ops, QuibFinVariables& v) {
  v.slogan_column = single(next_random(ops) * 30 + 1);
  v.slogan_row = single(next_random(ops) * 20 + 1);

  // Drawn into locals because C++ leaves the evaluation order of call arguments open; the row
  // takes the first number.
  const int greeting_row = round_to_integer(next_random(ops) * 14 + 1);
  const int greeting_column = round_to_integer(next_random(ops) * 20 + 1);
  ops.move_text_cursor(greeting_row, greeting_column);
  ops.set_text_colour(round_to_integer(next_random(ops) * 255));
  ops.print_text("HELLO ");
  ops.print_line(v.greetings.at(round_to_integer(v.greeting_index)));
  // Stepped after use, so the 24 turns greet entries 0 to 23, ending with the line to the whole
  // party.
  v.greeting_index = single(ext(v.greeting_index) + 1);

  ops.move_text_cursor(round_to_integer(v.slogan_row), round_to_integer(v.slogan_column));
  slogan_in_colours(ops);

  // The tiny addend keeps the step above zero even when the random number is 0.
  v.circle_step = single(next_random(ops) * 2.5f + kTenMillionth);
  circle_loop(v.main_counter, v.circle_step, [&] {
    const Single x = single(next_random(ops) * 640);
    const Single y = single(next_random(ops) * 200);
    ops.set_first_point(x, y);
    const Single radius = single(next_random(ops) * 70);
    const int colour = round_to_integer(next_random(ops) * 255);
    ops.draw_circle(radius, colour);
    counted_loop(v.tone_counter, 1, 10, 1, [&] {
      // The circle counter holds still for these ten tones: at 10 they lie between 370 and 570.
      ops.play_tone(round_to_integer(37 * ext(v.main_counter) + next_random(ops) * 200), kOneTenth);
    });
  });

  // The same spot again, now over the circles, with three newly drawn colours.
  ops.move_text_cursor(round_to_integer(v.slogan_row), round_to_integer(v.slogan_column));
  slogan_in_colours(ops);

  v.tune_head = kThemeHead;
  v.tune_tail = kThemeTail;
  ops.play_music(ops.join_strings(v.tune_head, v.tune_tail));
}

void greeting_cycle(machine::Operations& ops, QuibFinVariables& v) {
  int cycle = 0;  // the scenes' own count, apart from the script's variables
  counted_loop(v.cycle_counter, 1, 4, 1, [&] {
    ++cycle;
    ops.mark_scene("greeting cycle " + std::to_string(cycle));
    counted_loop(v.turn_counter, 1, 6, 1, [&] { greeting_turn(ops, v); });
    ops.mark_scene("noise phase " + std::to_string(cycle));
    noise_phase(ops, v);
  });
}

}  // namespace quib::show::vga
