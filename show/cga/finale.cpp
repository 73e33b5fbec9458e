#include "show/cga/scenes.h"
#include "show/common/counted_loop.h"
#include "show/common/crash_screen.h"

namespace quib::show::cga {

namespace {
constexpr std::uint16_t kMode2VideoSegment = 0xB800;
}  // namespace

void finale(machine::Operations& ops, QuibcgahVariables& v) {
  ops.select_memory_segment(kMode2VideoSegment);
  // No mode set before the load: the picture goes over what the interlude left.
  ops.load_memory_image("snor", round_to_word(v.main_counter));
  ops.play_music("<<<>c<g8g8g#g<g>b>c");
  counted_loop(v.main_counter, 1, 2000, 1, [&] {
    const Extended t = v.main_counter;
    ops.play_tone(round_to_integer(next_random(ops) * t + 50 + t), kOneTenth);
  });
  // Coming from mode 2 the text mode has 80 columns: each crash line takes one row, and since
  // the program started in that mode, the screen is left standing at the end.
  ops.mark_scene("crash screen");
  crash_screen(ops);
  ops.end_program();
}

}  // namespace quib::show::cga
