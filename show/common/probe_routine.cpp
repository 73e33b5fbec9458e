/*
 * Scans the small rectangle four times, handing each lit pixel to the caller's circle function,
 * then blanks it and sweeps over the enlarged picture. The point set before each call is how the
 * centre reaches that function.
 */
#include "show/common/probe_routine.h"

#include <cstdint>

#include "show/common/counted_loop.h"

namespace quib::show {

void probe_routine(machine::Operations& ops, ScanCircle scan_circle) {
  // The routine's locals start at 0 on every run; nothing carries from one run to the next.
  Single probe_width = 0;
  Single probe_height = 0;
  Single pass_counter = 0;
  Single probe_y = 0;
  Single probe_x = 0;
  Single probe_value = 0;
  Single sweep_frequency = 0;

  probe_width = 110;
  probe_height = 8;

  counted_loop(pass_counter, 0, 3, 1, [&] {
    counted_loop(probe_y, 0, probe_height, 1, [&] {
      counted_loop(probe_x, 0, probe_width, 1, [&] {
        probe_value = static_cast<Single>(ops.read_pixel(probe_x, probe_y));
        if (probe_value > 0) {
          // Pixel (0, 0) maps to (90, 90) and (110, 8) to (530, 114), so the centres lie well
          // below the scanned rows.
          ops.set_first_point(single(ext(probe_x) * 4 + 90), single(ext(probe_y) * 3 + 90));
          scan_circle(ops, probe_value);
        }
      });
      ops.play_tone(round_to_integer(next_random(ops) * 700 + 50), 1.0f);
    });
  });

  // Blanked only after the last pass, since all four read these pixels.
  ops.set_first_point(std::int16_t{0}, std::int16_t{0});
  ops.set_second_point(probe_width, probe_height);
  ops.draw_line(0, -1, 2);

  ops.play_music("<<<<>>c8e8g8>c");

  // The step is negative, so the loop ends below 37, after 939 passes.
  counted_loop(sweep_frequency, 600, 37, kMinusSixTenths, [&] {
    ops.play_tone(round_to_integer(next_random(ops) * 30 + sweep_frequency), kOneTenth);
    const Single x = single(next_random(ops) * 460 + 90);
    const Single y = single(next_random(ops) * 20 + 90);
    ops.set_first_point(x, y);
    ops.draw_circle(3.0f, 0);
  });
}

}  // namespace quib::show
