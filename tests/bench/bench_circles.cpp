// Circles of radius 70 in mode 13, the show's largest, drawn per second; beside them the cost
// of writing the same pixels with a plain loop over their precomputed addresses, the floor that
// any circle routine has to pay. The circle should stay within twice that loop.
#include <vector>

#include <benchmark/benchmark.h>

#include "machine/graphics/circles.h"
#include "machine/graphics/points.h"
#include "machine/machine.h"
#include "machine/screen/display.h"
#include "platform/headless/headless_host.h"

namespace {

using namespace quib;

constexpr float kRadius = 70.0F;

struct Vga {
  Vga() : host(platform::HeadlessSettings{}), m(host, machine::Build::vga) {
    machine::screen::set_screen_mode(m, 13);
  }
  platform::HeadlessHost host;
  machine::Machine m;
};

void draw(machine::Machine& m, float cx, float cy, int colour) {
  machine::graphics::set_first_point(m, cx, cy);
  machine::graphics::draw_circle(m, kRadius, colour);
}

// The circle's distinct pixels, found by drawing it once on a blank screen, and in `writes` the
// number of stores the routine makes for them (coinciding pixels are written more than once).
std::vector<std::uint16_t> circle_addresses(int* writes) {
  Vga vga;
  draw(vga.m, 160, 100, 1);
  std::vector<std::uint16_t> addresses;
  for (std::size_t i = 0; i < 64000; ++i)
    if (vga.m.video.a000[i] != 0) addresses.push_back(static_cast<std::uint16_t>(i));
  // Eight writes for each step of the octant walk: x from 0 until it reaches y.
  int steps = 0;
  for (int x = 0, y = 70, d = 1 - 70;; ++x) {
    ++steps;
    if (x >= y) break;
    if (d < 0) {
      d += 2 * x + 3;
    } else {
      d += 2 * x - 2 * y + 5;
      --y;
    }
  }
  *writes = 8 * steps;
  return addresses;
}

void BM_CircleRadius70(benchmark::State& state) {
  Vga vga;
  int colour = 0;
  for (auto _ : state) {
    draw(vga.m, 160, 100, colour++ & 0xFF);
    benchmark::DoNotOptimize(vga.m.video.a000.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CircleRadius70);

// The same circle cut by the screen's corner: every pixel tested against the clip rectangle.
void BM_ClippedCircleRadius70(benchmark::State& state) {
  Vga vga;
  int colour = 0;
  for (auto _ : state) {
    draw(vga.m, 300, 190, colour++ & 0xFF);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClippedCircleRadius70);

// As many single-pixel stores as the circle makes, to the circle's own addresses.
void BM_PlainLoopSamePixels(benchmark::State& state) {
  int writes = 0;
  const std::vector<std::uint16_t> distinct = circle_addresses(&writes);
  std::vector<std::uint16_t> addresses;
  while (static_cast<int>(addresses.size()) < writes)
    addresses.push_back(distinct[addresses.size() % distinct.size()]);
  Vga vga;
  std::uint8_t* memory = vga.m.video.a000.data();
  std::uint8_t colour = 0;
  for (auto _ : state) {
    for (const std::uint16_t at : addresses) memory[at] = colour;
    ++colour;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["pixels"] = static_cast<double>(distinct.size());
  state.counters["writes"] = writes;
}
BENCHMARK(BM_PlainLoopSamePixels);

}  // namespace
