#include "platform/tone_output.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "frequency_analysis.h"
#include "machine/sound/player.h"
#include "machine/time_base.h"
#include "sound_machine.h"

namespace quib::machine::sound {
namespace {

constexpr int kRate = 48000;

std::vector<std::int16_t> render(const SoundMachine& s) {
  return platform::render_tone(s.host.events(), cycles_of_ticks(s.m.sound.tick), kRate);
}

double sample_of_cycle(std::int64_t cycle) {
  return static_cast<double>(cycle) * kRate / static_cast<double>(kTimerClockHz);
}

double dbfs(double amplitude) { return 20.0 * std::log10(amplitude / 32768.0); }

TEST(ToneOutput, A440HzNoteIs440Hz) {
  SoundMachine s;
  play_tone(s.m, 440, 40.0f);  // 1320 ticks, about 2.27 s
  advance_periods(s.m, 1400);
  const auto pcm = render(s);
  // Rising zero crossings over a stretch well inside the note, after the start has settled.
  std::vector<double> crossings;
  for (std::size_t i = kRate / 2; i < 2 * kRate; ++i)
    if (pcm[i] < 0 && pcm[i + 1] >= 0)
      crossings.push_back(static_cast<double>(i) - pcm[i] / double(pcm[i + 1] - pcm[i]));
  ASSERT_GT(crossings.size(), 100u);
  const double hz = (crossings.size() - 1) * kRate / (crossings.back() - crossings.front());
  EXPECT_NEAR(hz, 440.0, 0.5);
  // A square wave's plateau is its RMS: about -12 dBFS, which leaves headroom for the
  // overshoot of the edges and for the swing of a start; nothing comes near clipping.
  double energy = 0;
  for (std::size_t i = kRate / 2; i < 2 * kRate; ++i) energy += double(pcm[i]) * pcm[i];
  EXPECT_NEAR(dbfs(std::sqrt(energy / (1.5 * kRate))), -12.0, 0.5);
  const auto [low, high] = std::minmax_element(pcm.begin(), pcm.end());
  EXPECT_LT(std::max(-int{*low}, int{*high}), 32767 * 3 / 4);
}

TEST(ToneOutput, AnEntryOfNTicksLastsNPlayerTicks) {
  // A 37 Hz tone stays in its first, high half for 7 ticks, so each entry is one clean pulse
  // between two stretches of silence at the mean level.
  for (const int units : {1, 2, 4, 5}) {
    const int ticks = units + units / 2;
    SoundMachine s;
    queue_tone(s.m, 1, 0, 400);  // 600 ticks of silence while the start settles
    queue_tone(s.m, 1, 37, units);
    queue_tone(s.m, 1, 0, 100);
    start_player(s.m);
    advance_periods(s.m, 800);
    const auto pcm = render(s);
    const auto from = static_cast<std::size_t>(sample_of_cycle(cycles_of_ticks(590)));
    const auto to = static_cast<std::size_t>(sample_of_cycle(cycles_of_ticks(620)));
    const double rise = test::step_position(pcm, test::steepest(pcm, from, to, true));
    const double fall = test::step_position(pcm, test::steepest(pcm, from, to, false));
    EXPECT_NEAR(fall - rise, sample_of_cycle(ticks * kPlayerTickCycles), 1.0) << ticks << " ticks";
    EXPECT_NEAR(rise, sample_of_cycle(cycles_of_ticks(601)), 1.0);
  }
}

TEST(ToneOutput, EverythingButTheHarmonicsIsSeventyDecibelsDown) {
  for (const int hz : {440, 4186, 7902}) {
    SoundMachine s;
    play_tone(s.m, hz, 50.0f);  // 1650 ticks, about 2.83 s
    advance_periods(s.m, 1651);
    const auto pcm = render(s);
    constexpr std::size_t kSize = 65536;
    const auto power = test::power_spectrum(std::span(pcm).subspan(kRate / 2, kSize));
    const double bin_hz = double(kRate) / kSize;
    const double tone_hz = double(kTimerClockHz) / (kTimerClockHz / hz);  // the divisor's tone
    const auto near_harmonic = [&](std::size_t bin, int& harmonic) {
      harmonic = static_cast<int>(std::lround(bin * bin_hz / tone_hz));
      return harmonic > 0 && std::abs(bin * bin_hz - harmonic * tone_hz) <= 6 * bin_hz;
    };
    double fundamental = 0, rest = 0;
    for (std::size_t bin = 0; bin < power.size(); ++bin) {
      const double f = bin * bin_hz;
      if (f < 20.0 || f > 20000.0) continue;
      int harmonic = 0;
      if (!near_harmonic(bin, harmonic))
        rest += power[bin];
      else if (harmonic == 1)
        fundamental += power[bin];
    }
    EXPECT_GE(10.0 * std::log10(fundamental / rest), 70.0) << hz << " Hz";
  }
}

double rms_dbfs(std::span<const std::int16_t> pcm) {
  double energy = 0;
  for (const std::int16_t v : pcm) energy += double(v) * v;
  return dbfs(std::sqrt(energy / double(pcm.size())));
}

TEST(ToneOutput, TheInaudibleDivisorIsSilence) {
  SoundMachine s;
  play_tone(s.m, 0, 40.0f);  // the 66 kHz divisor 18 for 1320 ticks, about 2.27 s
  advance_periods(s.m, 1400);
  const auto pcm = render(s);
  EXPECT_LT(rms_dbfs(std::span(pcm).subspan(kRate / 2, kRate)), -90.0);

  // Between notes it sits at the notes' own mean level: no thump when a note ends.
  SoundMachine between;
  play_tone(between.m, 440, 5.0f);  // 165 ticks
  play_tone(between.m, 0, 40.0f);
  advance_periods(between.m, 1400);
  const auto after = render(between);
  const auto end = static_cast<std::size_t>(sample_of_cycle(cycles_of_ticks(1 + 165)));
  const auto tail = std::span(after).subspan(end + 48, kRate / 10);
  const auto peak = *std::max_element(tail.begin(), tail.end(),
                                      [](auto a, auto b) { return std::abs(a) < std::abs(b); });
  EXPECT_LT(dbfs(std::abs(peak)), -30.0);
  EXPECT_LT(rms_dbfs(std::span(after).subspan(end + kRate / 2, kRate)), -90.0);
}

TEST(ToneOutput, TenThousandShortTonesEndWhereTheirCyclesSay) {
  SoundMachine s;
  for (int i = 0; i < 10000; ++i) play_tone(s.m, 37, 0.1f);  // 3 ticks each, high throughout
  advance_periods(s.m, 10);
  ASSERT_EQ(s.host.events().back().change, machine::SpeakerChange::disconnect);
  const std::int64_t first_tone = s.host.events()[1].cycle;
  const std::int64_t end = s.host.events().back().cycle;
  EXPECT_EQ(end - first_tone, 30000 * kPlayerTickCycles);
  const auto pcm = render(s);
  const double expected = sample_of_cycle(end);
  const auto near = static_cast<std::size_t>(expected);
  const double measured = test::step_position(pcm, test::steepest(pcm, near - 8, near + 8, false));
  EXPECT_NEAR(measured, expected, 0.5);
}

TEST(ToneOutput, StreamingGivesTheSameSamplesAsOneRender) {
  SoundMachine s;
  play_music(s.m, "T180 o2 P2 P8 L8 GGG L2 E-P24 P8 L8 FFF L2 D");
  for (int f = 37; f < 8000; f = f * 5 / 4) play_tone(s.m, f, 0.3f);
  advance_periods(s.m, 3000);
  const std::int64_t end = cycles_of_ticks(s.m.sound.tick);
  const auto whole = platform::render_tone(s.host.events(), end, kRate);
  EXPECT_EQ(whole.size(), static_cast<std::size_t>(end * kRate / kTimerClockHz));

  platform::ToneOutput stream(kRate);
  std::vector<std::int16_t> pieces;
  const auto& events = s.host.events();
  for (std::size_t i = 0; i < events.size(); ++i) {
    // As a back end does whenever time moves: never past the next event.
    stream.add(events[i]);
    const std::int64_t next = i + 1 < events.size() ? events[i + 1].cycle : end;
    stream.render_until(std::min(next, events[i].cycle + 777), pieces);
    stream.render_until(next, pieces);
  }
  stream.finish(end, pieces);
  EXPECT_EQ(stream.samples_rendered(), static_cast<std::int64_t>(pieces.size()));
  EXPECT_TRUE(pieces == whole);
}

}  // namespace
}  // namespace quib::machine::sound
