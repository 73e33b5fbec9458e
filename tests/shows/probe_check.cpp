/*
 * Replays one probe run against a trace through a TraceReader, where each step must be the very
 * next call or the reader throws. Expected arguments are worked out from the draws and pixel
 * results the trace itself holds, so the arithmetic is checked along with the order. The tallies
 * go back to the caller to judge.
 */
#include "probe_check.h"

#include <algorithm>

#include "show/common/counted_loop.h"

namespace quib::test {

using machine::Extended;
using machine::round_to_integer;
using machine::Single;
using machine::single;
using nlohmann::json;

ProbeCounts read_probe_run(TraceReader& r, ScanColour colour) {
  ProbeCounts counts;
  for (int pass = 0; pass < 4; ++pass) {
    for (int y = 0; y <= 8; ++y) {
      for (int x = 0; x <= 110; ++x) {
        const json& read = r.next("read_pixel", json::array({double(x), double(y)}));
        const int probed = read["result"];
        // An unlit pixel takes no random number, so the draws that follow stay in step.
        if (probed <= 0) continue;
        r.next("set_first_point", json::array({double(4 * x + 90), double(3 * y + 90)}));
        const Extended radius = r.next_random();
        // In random mode this is a second draw, after the radius; in probed mode no draw is taken.
        const int circle_colour =
            colour == ScanColour::random ? round_to_integer(r.next_random() * 180) : probed;
        r.next("draw_circle", json::array({as_traced(single(radius * 3)), circle_colour}));
        ++counts.scan_circles;
      }
      const Extended tone = r.next_random();
      r.next("play_tone", json::array({round_to_integer(tone * 700 + 50), 1.0}));
      ++counts.row_tones;
    }
  }
  r.next("set_first_point", json::array({0, 0}));
  r.next("set_second_point", json::array({110.0, 8.0}));
  r.next("draw_line", json::array({0, -1, 2}));
  r.next("play_music", json::array({"<<<<>>c8e8g8>c"}));

  Single sweep = 0;
  // 563 / 0.6 is 938.3 steps, hence 939 passes counting the first.
  show::counted_loop(sweep, 600, 37, -0.6f, [&] {
    const int hz = round_to_integer(r.next_random() * 30 + sweep);
    r.next("play_tone", json::array({hz, as_traced(0.1f)}));
    const Extended x = r.next_random();
    const Extended y = r.next_random();
    r.next("set_first_point",
           json::array({as_traced(single(x * 460 + 90)), as_traced(single(y * 20 + 90))}));
    r.next("draw_circle", json::array({3.0, 0}));
    ++counts.sweep_tones;
    counts.lowest_sweep_hz = std::min(counts.lowest_sweep_hz, hz);
    counts.highest_sweep_hz = std::max(counts.highest_sweep_hz, hz);
  });
  return counts;
}

}  // namespace quib::test
