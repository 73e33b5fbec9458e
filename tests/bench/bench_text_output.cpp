// Text output at the rate of the noise scenes (one-character texts in mode 13, with the cursor
// codes 30 and 31 between them), and the screen picture of each mode as frames need it.
#include <string>

#include <benchmark/benchmark.h>

#include "machine/machine.h"
#include "machine/screen/display.h"
#include "machine/screen/text_output.h"
#include "platform/headless/headless_host.h"

namespace {

using quib::machine::Build;
using quib::machine::Machine;

void BM_PrintOneCharacterTexts(benchmark::State& state) {
  quib::platform::HeadlessHost host({});
  Machine m(host, Build::vga);
  quib::machine::screen::set_screen_mode(m, static_cast<int>(state.range(0)));
  const std::string texts[] = {"\x01", "\x1e", "X", "\x1f"};
  std::size_t i = 0;
  for (auto _ : state) {
    quib::machine::screen::print_text(m, texts[i++ & 3]);
    benchmark::DoNotOptimize(m.video.version);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrintOneCharacterTexts)->Arg(13)->Arg(2)->Arg(0);

void BM_ScreenPicture(benchmark::State& state) {
  quib::platform::HeadlessHost host({});
  Machine m(host, Build::vga);
  quib::machine::screen::set_screen_mode(m, static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(m.picture());
}
BENCHMARK(BM_ScreenPicture)->Arg(13)->Arg(2)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
