// The live host's seek, through a pacer that keeps what it is handed: a run replayed from its
// start in virtual time, silent up to the moment sought, then heard exactly as a run from the
// start sounds from there; closing wins over a seek.
#include "platform/live/live_host.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "machine/time_base.h"
#include "platform/live/frame_queue.h"
#include "platform/live/pacer.h"
#include "platform/live/wakeup.h"

namespace quib::platform {
namespace {

constexpr int kRateHz = 48000;
constexpr std::int64_t kLastTick = 400;  // about 0.7 s

// Keeps every sample it is handed since the last seek began, and what it was told of the seek.
class KeepingPacer : public Pacer {
 public:
  int sample_rate_hz() const override { return kRateHz; }
  void play(std::span<const std::int16_t> samples, std::int64_t,
            const std::atomic<bool>&) override {
    if (seeking && !samples.empty()) ++played_while_seeking;
    heard.insert(heard.end(), samples.begin(), samples.end());
  }
  void end(std::int64_t, const std::atomic<bool>&) override { ended = true; }
  void cut() override {}
  std::int64_t playhead_cycles() const override { return 0; }
  void seek_begins() override {
    seeking = true;
    heard.clear();
  }
  void seek_ends(std::int64_t cycle, std::int64_t first) override {
    seeking = false;
    sought_cycle = cycle;
    first_sample = first;
  }
  void set_paused(bool) override {}

  std::vector<std::int16_t> heard;
  bool seeking = false;
  int played_while_seeking = 0;
  bool ended = false;
  std::int64_t sought_cycle = -1;
  std::int64_t first_sample = -1;
};

// A tune of its own: a new pitch every 16 ticks, time moving a tick at a time. `at_tick` runs
// before each tick's move (a window asking for a seek, say).
template <class AtTick>
void play_tune(LiveHost& host, AtTick&& at_tick) {
  host.speaker({0, machine::SpeakerChange::connect, 0});
  for (std::int64_t tick = 0; tick < kLastTick; ++tick) {
    const std::int64_t cycle = machine::cycles_of_ticks(tick);
    if (tick % 16 == 0)
      host.speaker({cycle, machine::SpeakerChange::load_divisor,
                    static_cast<std::uint16_t>(1000 + 37 * (tick / 16))});
    at_tick(tick);
    host.advance_to(cycle + machine::kPlayerTickCycles);
  }
  host.finish();
}

LiveSettings cga_settings() {
  LiveSettings settings;
  settings.program = "QUIBCGAH";
  return settings;
}

struct Live {
  KeepingPacer pacer;
  FrameQueue frames;
  Wakeup wakeup;
  LiveHost host{cga_settings(), pacer, frames, wakeup};
};

std::vector<std::int16_t> whole_run() {
  Live live;
  play_tune(live.host, [](std::int64_t) {});
  return live.pacer.heard;
}

struct SeekCase {
  const char* what;
  std::int64_t asked_at_tick;
  std::int64_t to_tick;
};

std::ostream& operator<<(std::ostream& out, const SeekCase& c) { return out << c.what; }

class HostSeek : public testing::TestWithParam<SeekCase> {};

TEST_P(HostSeek, ReplaysSilentlyThenSoundsAsTheWholeRunDoesFromThere) {
  const SeekCase& c = GetParam();
  const std::vector<std::int16_t> whole = whole_run();
  ASSERT_GT(*std::max_element(whole.begin(), whole.end()), 0) << "the tune is heard";
  Live live;
  bool asked = false;
  EXPECT_THROW(play_tune(live.host,
                         [&](std::int64_t tick) {
                           if (tick == c.asked_at_tick && !asked) {
                             asked = true;
                             live.host.request_seek(c.to_tick);
                             EXPECT_TRUE(live.host.seeking());
                           }
                         }),
               SeekRequested);
  live.host.begin_replay();
  play_tune(live.host, [](std::int64_t) {});

  const std::int64_t end_cycle = machine::cycles_of_ticks(kLastTick);
  const std::int64_t sought = std::min(machine::cycles_of_ticks(c.to_tick), end_cycle);
  EXPECT_FALSE(live.host.seeking());
  EXPECT_EQ(live.pacer.played_while_seeking, 0) << "nothing is heard before the moment sought";
  EXPECT_EQ(live.pacer.sought_cycle, sought);
  const std::int64_t first = machine::sample_of_cycle(sought, kRateHz);
  EXPECT_EQ(live.pacer.first_sample, first);
  ASSERT_LE(first, static_cast<std::int64_t>(whole.size()));
  EXPECT_TRUE(std::equal(live.pacer.heard.begin(), live.pacer.heard.end(), whole.begin() + first,
                         whole.end()))
      << live.pacer.heard.size() << " samples heard, " << whole.size() - first << " wanted";
  EXPECT_TRUE(live.pacer.ended);
}

INSTANTIATE_TEST_SUITE_P(Seeks, HostSeek,
                         testing::Values(SeekCase{"Back", 300, 40}, SeekCase{"On", 20, 250},
                                         SeekCase{"ToTheStart", 100, 0},
                                         SeekCase{"ToANewPitch", 10, 160},
                                         SeekCase{"PastTheEnd", 50, kLastTick + 100}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(HostSeek, ClosingWinsOverASeek) {
  Live live;
  EXPECT_THROW(play_tune(live.host,
                         [&](std::int64_t tick) {
                           if (tick != 30) return;
                           live.host.request_seek(200);
                           live.host.request_close();
                         }),
               HostClosed);
}

}  // namespace
}  // namespace quib::platform
