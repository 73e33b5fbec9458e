// Pause and seek in the live window, for real: under Xvfb with SDL's disk audio standing for
// the sound device, the keys pressed as a person would. After a seek to tick T the window shows
// the headless frame at T and the device plays the headless sound from T's sample on; a pause
// stops the sound within a device buffer and resumes it with nothing lost or repeated.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "live_run.h"
#include "media/png_file.h"
#include "platform/live/audio_pacer.h"
#include "pulse_server.h"

namespace quib::test {
namespace {

// About 1.5 times a sound card's pace (7 ms per buffer of 10.7 ms), as the other live tests play.
constexpr int kQuickDelayMs = 7;
constexpr int kRateHz = platform::AudioPacer::kRequestedRateHz;
// A device buffer, in bytes of the disk driver's file.
constexpr std::uintmax_t kBufferBytes = platform::AudioPacer::kRequestedBufferSamples * 2;
// A second of sound, in bytes of the disk driver's file.
constexpr std::uintmax_t kSecondBytes = kRateHz * 2;

std::int64_t sample_of_tick(std::int64_t tick) { return tick * 2048 * kRateHz / 1193180; }

std::vector<std::int16_t> from(const std::vector<std::int16_t>& samples, std::size_t at) {
  return {samples.begin() + static_cast<std::ptrdiff_t>(std::min(at, samples.size())),
          samples.end()};
}

// How many samples the two have in common from their starts.
std::size_t common_prefix(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b) {
  const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return static_cast<std::size_t>(ia - a.begin());
}

// The samples without the silence at their end.
std::vector<std::int16_t> without_trailing_silence(std::vector<std::int16_t> samples) {
  while (!samples.empty() && samples.back() == 0) samples.pop_back();
  return samples;
}

LiveSetup quick_cga() {
  LiveSetup setup;
  setup.program = "QUIBCGAH";
  setup.fixed_clock = true;
  setup.keep_sound = true;
  setup.disk_delay_ms = kQuickDelayMs;
  return setup;
}

std::filesystem::path headless_frame(const std::filesystem::path& show_folder, std::int64_t tick) {
  const std::filesystem::path frames = fresh_folder("frames");
  Launch launch;
  launch.argv = {program_path("quib-render").string(),
                 "cga",
                 "--dir",
                 show_folder.string(),
                 "--clock",
                 kRenderClock,
                 "--frames",
                 frames.string(),
                 "--every",
                 std::to_string(std::max<std::int64_t>(1, tick)),
                 "-q",
                 "-y"};
  launch.environment = {{"PATH", "/usr/bin:/bin"}, {"TZ", "UTC"}};
  Process render(launch);
  if (render.wait(120s) != 0) throw std::runtime_error("quib-render failed");
  char name[32];
  std::snprintf(name, sizeof name, "frame_%08lld.png", static_cast<long long>(tick));
  return frames / name;
}

// A way to a tick by the window's keys, from a paused start: Ctrl+Home stands the run at tick
// 0, then so many scenes on with Ctrl+Right, then so many ten-second jumps with
// Ctrl+Shift+Right, then so many back with Ctrl+Shift+Left.
struct SeekCase {
  std::string name;
  int scenes = 0;
  int jumps = 0;
  std::int64_t tick = 0;  // where that lands at 12:34:56 (from quib-render --scenes)
  std::string title;      // what the title then says
  bool sounding = true;   // T's sample is not silent
  bool ends = false;      // the last tick: once resumed, the show ends by itself
  int jumps_back = 0;
};

class LiveSeek : public ::testing::TestWithParam<SeekCase> {};

TEST_P(LiveSeek, ShowsTheHeadlessFrameAndPlaysTheHeadlessSoundFromThere) {
  QUIB_NEEDS_FIXED_CLOCK();
  const SeekCase& c = GetParam();
  XServer x;
  LiveRun run(x, quick_cga());
  XClient client(x.display());
  const auto window = client.find_window("QUIBCGAH", 10s);
  ASSERT_TRUE(window);
  // The scenes are known once the title tells the length.
  const std::string started = wait_for_title(client, *window, " / 2:13", kGetsThereWithin);
  ASSERT_NE(started.find(" / 2:13"), std::string::npos) << started;
  // The keys come one by one: SDL takes a release and a press of one key at the same X time
  // (these events have none) for the key held down and repeating.
  const auto one_by_one = [] { std::this_thread::sleep_for(100ms); };
  client.press(*window, XK_Pause);
  one_by_one();
  client.press_with_control(*window, XK_Home);
  for (int i = 0; i < c.scenes; ++i) {
    one_by_one();
    client.press_with_control(*window, XK_Right);
  }
  for (int i = 0; i < c.jumps; ++i) {
    one_by_one();
    client.press_with_control_and_shift(*window, XK_Right);
  }
  for (int i = 0; i < c.jumps_back; ++i) {
    one_by_one();
    client.press_with_control_and_shift(*window, XK_Left);
  }
  const std::string title = wait_for_title(client, *window, c.title, kGetsThereWithin);
  EXPECT_NE(title.find(c.title), std::string::npos) << title;
  // The replay takes a few hundredths of a second; then the window shows its picture, paused.
  const machine::ScreenPicture expected =
      media::read_png(headless_frame(run.folder() / "show", c.tick));
  const machine::ScreenPicture shot = photograph_window_when(
      x.display(), "QUIBCGAH",
      [&](const machine::ScreenPicture& s) { return stretch_mismatch(expected, s) < 0.001; },
      kGetsThereWithin);
  EXPECT_LT(stretch_mismatch(expected, shot), 0.001)
      << c.name << " at tick " << c.tick << ", " << title;
  if (::testing::Test::HasFailure()) {
    const auto png = media::encode_png(shot);
    std::ofstream(run.folder() / "window.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }

  const std::uintmax_t paused_size = size_or_zero(run.audio_file());
  client.press(*window, XK_Pause);
  if (c.ends) {
    EXPECT_EQ(run.process().wait(kGetsThereWithin), 0);
  } else {
    EXPECT_TRUE(wait_for_size(run.audio_file(), paused_size + kSecondBytes, kGetsThereWithin));
    client.request_close(*window);
    EXPECT_EQ(run.process().wait(10s), 0);
  }

  // What the device played: the show from its start until the pause, then the show from T's
  // sample on until the window closed, then silence.
  // The device hands out silence before it is first started.
  const auto headless = headless_wav("cga", run.folder() / "show");
  const auto played = without_leading_silence(read_raw_samples(run.audio_file()));
  const std::size_t before_pause = common_prefix(played, without_leading_silence(headless));
  // Where T's sample sounds, it follows the last one before the pause with no silence between;
  // in a rest, the rest's silence and the pause's run together.
  auto after = without_trailing_silence(from(played, before_pause));
  auto expected_sound = from(headless, static_cast<std::size_t>(sample_of_tick(c.tick)));
  if (!c.sounding) {
    after = without_leading_silence(after);
    expected_sound = without_leading_silence(expected_sound);
  }
  if (!c.ends) {
    ASSERT_GT(after.size(), static_cast<std::size_t>(kRateHz / 2)) << "half a second at least";
  }
  ASSERT_LE(after.size(), expected_sound.size());
  EXPECT_EQ(common_prefix(after, expected_sound), after.size())
      << "of " << after.size() << " samples after the seek (" << before_pause << " before it)";
}

INSTANTIATE_TEST_SUITE_P(
    Seeks, LiveSeek,
    ::testing::Values(
        // Twenty seconds in: 298 ticks into a tone of 348, the script waiting on it.
        SeekCase{"InsideATone", 0, 2, 2 * 5826,
                 "greeting cycle 1 \u2014 0:19 / 2:13 \u2014 paused"},
        // The same tone after thirteen seeks in one pause: each seek's sound, dropped unheard,
        // once filled the ring, and after eight the resumed sound began with a buffer of silence.
        SeekCase{"InsideAToneAfterManySeeks", 0, 7, 2 * 5826,
                 "greeting cycle 1 \u2014 0:19 / 2:13 \u2014 paused", true, false, 5},
        // Greeting cycle 1 and ten seconds: 4 ticks into a rest of 49 between two tones.
        SeekCase{"InsideARest", 1, 1, 9236 + 5826,
                 "greeting cycle 1 \u2014 0:25 / 2:13 \u2014 paused", false},
        // The first noise phase's first tick.
        SeekCase{"AtASceneStart", 2, 0, 20929, "noise phase 1 \u2014 0:35 / 2:13 \u2014 paused"},
        // The crash screen begins on the show's last tick.
        SeekCase{"AtTheLastTick", 9, 0, 78012, "crash screen \u2014 2:13 / 2:13 \u2014 paused",
                 false, true}),
    [](const ::testing::TestParamInfo<SeekCase>& info) { return info.param.name; });

// While playing: the sound runs out during the replay, which is no shortfall, and then goes on
// from the scene's start. The key comes as soon as the window shows, before the scenes may be
// known: the jump waits for them.
TEST(LiveSeekWhilePlaying, TheSoundGoesOnFromTheSceneStart) {
  QUIB_NEEDS_FIXED_CLOCK();
  XServer x;
  LiveRun run(x, quick_cga());
  XClient client(x.display());
  const auto window = client.find_window("QUIBCGAH", 10s);
  ASSERT_TRUE(window);
  client.press_with_control(*window, XK_Right);
  const std::string title = wait_for_title(client, *window, "greeting cycle 1", kGetsThereWithin);
  ASSERT_NE(title.find("greeting cycle 1"), std::string::npos) << title;
  EXPECT_TRUE(wait_for_size(run.audio_file(), size_or_zero(run.audio_file()) + kSecondBytes,
                            kGetsThereWithin));
  client.request_close(*window);
  ASSERT_EQ(run.process().wait(10s), 0);
  EXPECT_EQ(run.standard_error().find("ran short"), std::string::npos) << run.standard_error();

  const auto headless = headless_wav("cga", run.folder() / "show");
  const auto played = without_leading_silence(read_raw_samples(run.audio_file()));
  const std::size_t before_seek = common_prefix(played, without_leading_silence(headless));
  const auto after = without_trailing_silence(without_leading_silence(from(played, before_seek)));
  const auto expected =
      without_leading_silence(from(headless, static_cast<std::size_t>(sample_of_tick(9236))));
  ASSERT_GT(after.size(), static_cast<std::size_t>(kRateHz / 2)) << "half a second at least";
  EXPECT_EQ(common_prefix(after, expected), after.size())
      << "of " << after.size() << " samples after the seek (" << before_seek << " before it)";
}

TEST(LivePause, StopsWithinABufferAndResumesWithNothingLostOrRepeated) {
  QUIB_NEEDS_FIXED_CLOCK();
  XServer x;
  LiveRun run(x, quick_cga());
  XClient client(x.display());
  const auto window = client.find_window("QUIBCGAH", 10s);
  ASSERT_TRUE(window);
  for (int pause = 0; pause < 2; ++pause) {
    // A second and a half of sound before each pause.
    EXPECT_TRUE(wait_for_size(
        run.audio_file(), size_or_zero(run.audio_file()) + 3 * kSecondBytes / 2, kGetsThereWithin));
    client.press(*window, XK_Pause);
    // Once the title says so, the device has been stopped: at most the buffer it was handed
    // last is written after that.
    ASSERT_NE(wait_for_title(client, *window, "paused", kGetsThereWithin).find("paused"),
              std::string::npos);
    const auto size_paused = std::filesystem::file_size(run.audio_file());
    std::this_thread::sleep_for(500ms);  // what the device takes meanwhile
    EXPECT_LE(std::filesystem::file_size(run.audio_file()) - size_paused, kBufferBytes);
    client.press(*window, XK_Pause);
  }
  EXPECT_TRUE(wait_for_size(run.audio_file(), size_or_zero(run.audio_file()) + kSecondBytes,
                            kGetsThereWithin));
  client.request_close(*window);
  ASSERT_EQ(run.process().wait(10s), 0);

  // With the pauses' silence nowhere in it, the sound is the headless sound from the start.
  // The device hands out silence before it is first started.
  const auto headless = without_leading_silence(headless_wav("cga", run.folder() / "show"));
  const auto played =
      without_trailing_silence(without_leading_silence(read_raw_samples(run.audio_file())));
  ASSERT_GT(played.size(), static_cast<std::size_t>(3 * kRateHz)) << "three seconds at least";
  EXPECT_EQ(common_prefix(played, headless), played.size());
}

std::vector<std::int16_t> without_silence(std::vector<std::int16_t> samples) {
  std::erase(samples, std::int16_t{0});
  return samples;
}

// Through a sound server of the test's own, recorded from its sink: a pause stops the sound
// within a buffer (the server plays silence meanwhile, which is neither a stall nor a
// shortfall), the resume goes on with the very next sample, and a seek goes on from the
// scene's start. The sink's recording holds the pause's silence, so only the sound is compared.
// A corked stream has the sink rewind what it had mixed ahead; the sink's recorder has already
// taken some of that, or loses some, so the recording may repeat or skip a few samples there
// (from 16 repeated to 19 skipped in 18 runs). Half a buffer of slack: a buffer lost or played
// twice still shows.
constexpr std::size_t kRewindSlack = platform::AudioPacer::kRequestedBufferSamples / 2;
TEST(LivePauseAndSeekThroughASoundServer, StopWithinABufferAndGoOnWithTheHeadlessSound) {
  QUIB_NEEDS_FIXED_CLOCK();
  XServer x;
  PulseServer server;
  LiveSetup setup;
  setup.fixed_clock = true;
  setup.audio_driver = "pulseaudio";
  for (const auto& [name, value] : server.client_environment())
    if (name != "PATH" && name != "HOME") setup.environment[name] = value;
  LiveRun run(x, setup);
  XClient client(x.display());
  const auto window = client.find_window("QUIBCGAH", 10s);
  ASSERT_TRUE(window);
  ASSERT_TRUE(wait_for_show_time(client, *window, 1));
  // A test server's null sink may be slow to take the first sound, which is said; the pause and
  // the seek must add nothing to it.
  const auto stalls = [&run] {
    const std::string errors = run.standard_error();
    std::size_t count = 0;
    for (auto at = errors.find("stopped taking sound"); at != std::string::npos;
         at = errors.find("stopped taking sound", at + 1))
      ++count;
    return count;
  };
  const std::size_t stalls_before = stalls();
  client.press(*window, XK_Pause);
  const std::string paused = wait_for_title(client, *window, "paused", kGetsThereWithin);
  ASSERT_NE(paused.find("paused"), std::string::npos);
  const std::size_t paused_at = server.sink_samples().size();
  std::this_thread::sleep_for(1500ms);  // longer than a stalled device is given
  const auto while_paused = server.sink_samples();
  client.press(*window, XK_Pause);
  // More than a second of sound after the pause (the title tells whole seconds).
  ASSERT_TRUE(wait_for_show_time(client, *window, title_seconds(paused).value_or(0) + 2));
  client.press_with_control(*window, XK_Right);
  const std::string sought = wait_for_title(client, *window, "greeting cycle 1", kGetsThereWithin);
  ASSERT_NE(sought.find("greeting cycle 1"), std::string::npos);
  ASSERT_TRUE(wait_for_show_time(client, *window, title_seconds(sought).value_or(0) + 2));
  client.request_close(*window);
  ASSERT_EQ(run.process().wait(10s), 0);
  // The last samples reach the sink's recorder once the sink has played on a little past them.
  ASSERT_TRUE(server.wait_for_sink_samples(server.sink_samples().size() + kRateHz * 3 / 10,
                                           kGetsThereWithin));

  const std::string errors = run.standard_error();
  EXPECT_EQ(errors.find("ran short"), std::string::npos) << errors;
  EXPECT_EQ(stalls(), stalls_before) << errors;
  // From a buffer (and the recorder's latency) after the title said so, the sink plays silence.
  const std::size_t stopped_by = paused_at + 3 * platform::AudioPacer::kRequestedBufferSamples;
  ASSERT_GT(while_paused.size(), stopped_by + kRateHz);
  const auto sounding = std::find_if(while_paused.begin() + static_cast<std::ptrdiff_t>(stopped_by),
                                     while_paused.end(), [](std::int16_t s) { return s != 0; });
  EXPECT_EQ(sounding, while_paused.end())
      << "sound " << (sounding - while_paused.begin() - static_cast<std::ptrdiff_t>(paused_at))
      << " samples after the pause";

  const auto heard = server.sink_samples();
  const auto headless = headless_wav("cga", run.folder() / "show");
  const auto heard_sound = without_silence(heard);
  const auto headless_sound = without_silence(headless);
  const std::size_t before_pause = common_prefix(heard_sound, headless_sound);
  const auto sound_before_pause = static_cast<std::size_t>(
      std::count_if(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(paused_at),
                    [](std::int16_t s) { return s != 0; }));
  ASSERT_GE(before_pause + kRewindSlack, sound_before_pause) << "the sound before the pause";
  // The resume goes on where the pause stopped, but for what the sink's recording gained or
  // lost when the sink rewound at the cork: then the sound goes on a little further along.
  std::size_t heard_through = before_pause;
  if (before_pause < sound_before_pause + kRateHz / 10) {
    std::size_t resumed = 0;
    const auto heard_after_pause = from(heard_sound, before_pause);
    for (std::size_t at = before_pause - std::min(before_pause, kRewindSlack);
         at <= std::min(before_pause + kRewindSlack, headless_sound.size()); ++at) {
      const auto [ends, _] = std::mismatch(heard_after_pause.begin(), heard_after_pause.end(),
                                           headless_sound.begin() + static_cast<std::ptrdiff_t>(at),
                                           headless_sound.end());
      resumed = std::max(resumed, static_cast<std::size_t>(ends - heard_after_pause.begin()));
    }
    EXPECT_GT(resumed, static_cast<std::size_t>(kRateHz / 10))
        << "the sound goes on past the pause (" << before_pause << " samples before it)";
    heard_through += resumed;
  }
  const auto after_seek = from(heard_sound, heard_through);
  const auto expected =
      without_silence(from(headless, static_cast<std::size_t>(sample_of_tick(9236))));
  ASSERT_GT(after_seek.size(), static_cast<std::size_t>(kRateHz / 2)) << "half a second at least";
  EXPECT_EQ(common_prefix(after_seek, expected), after_seek.size())
      << "of " << after_seek.size() << " samples after the seek (" << heard_through
      << " before it, " << before_pause << " before the pause)";
}

// The controls are the window's own: none of them answers the error report's key wait, and a
// seek from the wait back into the show comes to the same report again, written out once.
TEST(LiveControls, NoneOfThemAnswersTheKeyWait) {
  XServer x;
  LiveSetup setup = quick_cga();
  setup.fixed_clock = false;  // the report comes at any time of day, and sanitized programs run it
  setup.with_picture = false;
  setup.keep_sound = false;
  setup.disk_delay_ms = 0;  // flat out: the report comes at once
  LiveRun run(x, setup);
  const std::string errors = run.wait_for_error_text("File not found", 120s);
  ASSERT_NE(errors.find("File not found in module QUIBCGAH"), std::string::npos) << errors;
  XClient client(x.display());
  const auto window = client.find_window("QUIBCGAH", 5s);
  ASSERT_TRUE(window);
  const auto one_by_one = [] { std::this_thread::sleep_for(100ms); };
  client.press(*window, XK_Pause);
  one_by_one();
  client.press(*window, XK_Pause);
  one_by_one();
  client.press_with_control(*window, XK_p);
  one_by_one();
  client.press_with_control(*window, XK_p);
  one_by_one();
  client.press_with_control(*window, XK_Left);  // the start of the scene the report is in
  one_by_one();
  client.press_with_control_and_shift(*window, XK_Left);
  ASSERT_FALSE(run.process().wait(1500ms)) << "the report still waits for a key";
  const std::string after = run.standard_error();
  EXPECT_EQ(after.find("File not found"), after.rfind("File not found")) << after;
  client.press(*window, XK_space);
  EXPECT_EQ(run.process().wait(10s), 0);
}

}  // namespace
}  // namespace quib::test
