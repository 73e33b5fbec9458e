// The headless host's frames, the time of day on the command line, and PNG files.
#include <optional>

#include <gtest/gtest.h>

#include "media/output_file.h"
#include "media/png_file.h"
#include "platform/headless/headless_host.h"
#include "platform/time_of_day.h"
#include "platform/tone_output.h"
#include "programs/speaker_wav.h"
#include "run_tool.h"

namespace quib::test {
namespace {

constexpr std::int64_t kTick = 2048;  // timer cycles a player tick

// A screen whose content the test changes by hand.
class CountingScreen : public machine::ScreenSource {
 public:
  machine::ScreenPicture picture(bool) const override { return {}; }
  std::uint64_t version() const override { return version_; }
  std::uint64_t version_ = 0;
};

TEST(HeadlessFrames, EachFrameShowsTheScreenThatStandsUntilTimeMovesPastIt) {
  platform::HeadlessHost host(platform::HeadlessSettings{});
  CountingScreen screen;
  host.attach_screen(screen);
  std::vector<std::pair<std::int64_t, std::uint64_t>> frames;  // tick, screen version
  host.record_frames(4, [&](std::int64_t tick, const machine::ScreenSource& s) {
    frames.emplace_back(tick, s.version());
  });
  screen.version_ = 1;
  host.advance_to(10 * kTick);  // ticks 0 to 9 show version 1
  screen.version_ = 2;
  host.advance_to(12 * kTick);  // ticks 10 and 11 show version 2; tick 12 not yet passed
  host.advance_to(12 * kTick);  // no move, no frame
  screen.version_ = 3;
  host.finish_frames();         // tick 12 is the present moment: version 3
  host.advance_to(20 * kTick);  // recording has ended
  const std::vector<std::pair<std::int64_t, std::uint64_t>> expected = {
      {0, 1}, {4, 1}, {8, 1}, {12, 3}};
  EXPECT_EQ(frames, expected);
}

TEST(HeadlessFrames, ARunWithoutTimeStillHasItsFrameAtTickZero) {
  platform::HeadlessHost host(platform::HeadlessSettings{});
  CountingScreen screen;
  host.attach_screen(screen);
  int count = 0;
  host.record_frames(10, [&](std::int64_t tick, const machine::ScreenSource&) {
    EXPECT_EQ(tick, 0);
    ++count;
  });
  host.finish_frames();
  EXPECT_EQ(count, 1);
}

TEST(TimeOfDay, ReadsClockTextInHundredths) {
  const std::vector<std::pair<const char*, std::optional<std::int64_t>>> cases = {
      {"00:00:00", 0},
      {"12:00:00.50", 4320050},
      {"12:00:00.5", 4320050},
      {"23:59:59.99", 8639999},
      {"01:02:03.04", 372304},
      {"24:00:00", std::nullopt},
      {"12:60:00", std::nullopt},
      {"12:00:60", std::nullopt},
      {"12:00", std::nullopt},
      {"1:00:00", std::nullopt},
      {"12:00:00.", std::nullopt},
      {"12:00:00.123", std::nullopt},
      {"12:00:00x", std::nullopt},
  };
  for (const auto& [text, hundredths] : cases) {
    const auto parsed = platform::parse_time_of_day(text);
    ASSERT_EQ(parsed.has_value(), hundredths.has_value()) << text;
    if (parsed) {
      EXPECT_EQ(parsed->hundredths, *hundredths) << text;
    }
  }
}

TEST(PngFile, ReadsBackThePixelsItWrote) {
  machine::ScreenPicture picture{3, 2, {}};
  for (int i = 0; i < 18; ++i) picture.rgb.push_back(static_cast<std::uint8_t>(i * 14));
  TempFolder folder;
  media::write_output_file(folder / "p.png", media::encode_png(picture), media::Existing::refused);
  const auto back = media::read_png(folder / "p.png");
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(back.rgb, picture.rgb);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"p.png"});
}

TEST(SpeakerWav, WritesInPiecesWhatTheWholeRenderGives) {
  // Three seconds of changing tones: the file is written in several pieces.
  std::vector<machine::SpeakerEvent> events{{0, machine::SpeakerChange::connect, 0}};
  for (std::int64_t i = 0; i < 60; ++i)
    events.push_back({i * 59659 + 17, machine::SpeakerChange::load_divisor,
                      static_cast<std::uint16_t>(1000 + 97 * i)});
  // After the last load (at 3 519 898): the events of a run come in time order.
  events.push_back({3'550'000, machine::SpeakerChange::disconnect, 0});
  const std::int64_t end_cycle = 3 * 1193180;
  const auto whole = platform::render_tone(events, end_cycle, 48000);

  TempFolder folder;
  media::OutputFile file(folder / "tone.wav", media::Existing::refused);
  programs::write_speaker_wav(file, events, end_cycle, 48000);
  EXPECT_EQ(read_wav(folder / "tone.wav"), whole);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"tone.wav"});
}

// Beside the run, fed as a run feeds it (time moving a tick at a time, the events between), with
// the held ending's silence after it: the samples of the whole render, then zeros.
TEST(SpeakerWav, OnAThreadOfItsOwnWritesWhatTheWholeRenderGivesThenTheSilence) {
  std::vector<machine::SpeakerEvent> events{{0, machine::SpeakerChange::connect, 0}};
  for (std::int64_t i = 0; i < 5000; ++i)
    events.push_back({2048 * (3 * i + 1), machine::SpeakerChange::load_divisor,
                      static_cast<std::uint16_t>(i % 7 == 0 ? 18 : 300 + 37 * (i % 101))});
  const std::int64_t end_cycle = 2048 * 16000;  // 27 s, the last 5 of them without a change
  const std::int64_t silent_samples = 123457;
  std::vector<std::int16_t> expected = platform::render_tone(events, end_cycle, 44100);
  expected.resize(expected.size() + silent_samples, 0);

  TempFolder folder;
  media::OutputFile file(folder / "tone.wav", media::Existing::refused);
  {
    programs::SpeakerWav wav(programs::wav_destination_of(file), 44100,
                             programs::Synthesis::on_a_thread_of_its_own);
    std::size_t next = 0;
    for (std::int64_t cycle = 0; cycle < end_cycle; cycle += 2048) {
      wav.advance_to(cycle);
      while (next < events.size() && events[next].cycle == cycle) wav.add(events[next++]);
    }
    wav.finish(end_cycle, silent_samples);
  }
  file.commit();
  const auto samples = read_wav(folder / "tone.wav");
  EXPECT_TRUE(samples == expected)
      << samples.size() << " samples, " << expected.size() << " expected";
}

}  // namespace
}  // namespace quib::test
