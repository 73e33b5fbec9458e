#include "show/common/counted_loop.h"
#include "show/vga/scenes.h"

namespace quib::show::vga {

namespace {
constexpr std::uint16_t kMode13VideoSegment = 0xA000;
}  // namespace

void picture_fade(machine::Operations& ops, QuibFinVariables& v) {
  ops.select_memory_segment(kMode13VideoSegment);
  // Already in mode 13: setting it again changes nothing, the picture goes over the interlude.
  ops.set_screen_mode(13);
  ops.load_memory_image("raw.raw", 0);

  counted_loop(v.main_counter, 0, 255, 1, [&] {
    const Extended n = v.main_counter;
    v.red_level = single(n / ext(kFourPointTwo));
    ops.play_tone(round_to_integer(next_random(ops) * n + 50 + n), kOneTenth);
    // Values below 64 are pure reds of that intensity in the mode-13 colour encoding.
    ops.set_palette_entry(round_to_integer(n), round_to_long(v.red_level));
  });

  counted_loop(v.tone_counter, 1, 1000, 1, [&] {
    const Extended t = v.tone_counter;
    ops.play_tone(round_to_integer(next_random(ops) * t + 50 + t), kOneTenth);
  });
}

}  // namespace quib::show::vga
