// The live programs in a real window with the real sound path: Xvfb for the display, SDL's
// disk audio driver for the sound device, faketime for the wall clock at the start.
#include <signal.h>

#include <algorithm>
#include <ctime>
#include <iostream>
#include <string>
#include <thread>

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "live_run.h"
#include "media/png_file.h"
#include "platform/live/sound_lead.h"

namespace quib::test {
namespace {

// About 1.5 times a sound card's pace (7 ms for a device buffer of 10.7 ms). The ring ahead of
// the sound device holds a buffer and a half; played faster, their 16 ms shrink in proportion,
// and on a busy machine without a graphics card (Mesa drawing on the processor) the simulation
// can be kept off the processor for longer than that.
constexpr int kQuickDelayMs = 7;
constexpr int kFlatOut = 0;
constexpr const char* kShortfall = "ran short";

std::size_t count_lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Under Xvfb the program stretches the picture onto the window's pixels itself, as OpenGL would
// be drawn by the processor there; asked for SDL's OpenGL renderer, it draws through that, as
// on a machine with a graphics card. Either way the window shows the same screen.
class LiveDrawing : public ::testing::TestWithParam<std::optional<std::string>> {
 protected:
  void SetUp() override { QUIB_NEEDS_FIXED_CLOCK(); }

  // QUIB_FIN without its picture: the show ends in the error report, which waits for a key
  // with a screen that stands still.
  LiveSetup error_report() const {
    LiveSetup setup;
    setup.render_driver = GetParam();
    setup.program = "QUIB_FIN";
    setup.with_picture = false;
    setup.fixed_clock = true;
    setup.disk_delay_ms = kFlatOut;  // the screen is the same at any pace
    return setup;
  }
};

TEST_P(LiveDrawing, TheVgaErrorReportShowsTheHeadlessScreenAndEndsOnAKey) {
  XServer x;
  LiveRun run(x, error_report());
  const std::string report = run.wait_for_error_text("File not found", 240s);
  ASSERT_NE(report.find("File not found in module QUIB_FIN at address "), std::string::npos)
      << report;

  XClient client(x.display());
  const auto window = client.find_window("QUIB_FIN", 5s);
  ASSERT_TRUE(window);
  const machine::ScreenPicture expected = headless_key_wait_screen("vga", run.folder() / "show");
  // The report's screen comes due once the sound before it has been heard.
  const machine::ScreenPicture shot = photograph_window_when(
      x.display(), "QUIB_FIN",
      [&](const machine::ScreenPicture& s) { return stretch_mismatch(expected, s) < 0.001; },
      kGetsThereWithin);
  EXPECT_EQ(shot.width * 3, shot.height * 4) << "the window opens at a whole multiple of 320 x 240";
  EXPECT_LT(stretch_mismatch(expected, shot), 0.001);
  EXPECT_GT(
      stretch_mismatch(machine::ScreenPicture{expected.width, expected.height,
                                              std::vector<std::uint8_t>(expected.rgb.size(), 0)},
                       shot),
      0.1)
      << "a black screen would not pass";

  ASSERT_FALSE(run.process().wait(1s)) << "the report waits for a key";
  client.press(*window, XK_space);
  EXPECT_EQ(run.process().wait(10s), 0);
}

TEST_P(LiveDrawing, AResizedWindowShowsThePictureLetterboxedAtItsNewSize) {
  XServer x;
  LiveRun run(x, error_report());
  ASSERT_NE(run.wait_for_error_text("File not found", 240s).find("File not found"),
            std::string::npos);
  XClient client(x.display());
  const auto window = client.find_window("QUIB_FIN", 5s);
  ASSERT_TRUE(window);
  const machine::ScreenPicture expected = headless_key_wait_screen("vga", run.folder() / "show");
  // Wider than 4:3 (bars left and right), taller (bars above and below), and back; all within
  // the X screen from where the window opened, so that the photograph sees all of it.
  for (const auto& [width, height] :
       {std::pair(1100, 500), std::pair(600, 860), std::pair(960, 720)}) {
    client.resize(*window, width, height);
    const machine::ScreenPicture shot = photograph_window_when(
        x.display(), "QUIB_FIN",
        [&](const machine::ScreenPicture& s) {
          return std::pair(s.width, s.height) == std::pair(width, height) &&
                 stretch_mismatch(expected, s) < 0.001;
        },
        kGetsThereWithin);
    ASSERT_EQ(std::pair(shot.width, shot.height), std::pair(width, height));
    EXPECT_LT(stretch_mismatch(expected, shot), 0.001) << width << " x " << height;
  }
  client.press(*window, XK_space);
  EXPECT_EQ(run.process().wait(10s), 0);
}

INSTANTIATE_TEST_SUITE_P(Drawing, LiveDrawing,
                         ::testing::Values(std::nullopt, std::optional<std::string>("opengl")),
                         drawing_name);

// Beside a busy load on the same processors, at the show's own priority (its requests for a
// higher one refused, as on a computer without a real-time service): the disk driver's file is
// the headless sound but for the gaps of the shortfalls that come before the lead has grown,
// each counted and said once at the end, and none once it has. Two busy loops on two
// processors have so far never made the sound run short here: the scheduler gives the show's
// threads, which mostly sleep, their turn as soon as they wake. So this guards that the sound
// stays whole beside such a load; that shortfalls grow the lead, and say so, is shown by the
// flat-out run below.
TEST(LiveShow, TheWholeCgaShowEndsByItselfAndSoundsTheHeadlessWav) {
  QUIB_NEEDS_FIXED_CLOCK();
  XServer x;
  LiveSetup setup;
  setup.fixed_clock = true;
  setup.disk_delay_ms = kQuickDelayMs;
  setup.keep_sound = true;
  const std::string cpus = loaded_cpus();
  setup.cpus = cpus;
  setup.priority_refused = true;
  LiveRun run(x, setup);
  {
    const CpuLoad load(cpus);
    ASSERT_EQ(run.process().wait(240s), 0);
  }
  const std::string errors = run.standard_error();
  const auto match = match_with_gaps(read_raw_samples(run.audio_file()),
                                     headless_wav("cga", run.folder() / "show"));
  ASSERT_GT(match.expected, 0u);
  EXPECT_EQ(match.matched, match.expected) << "of the headless samples; " << errors;
  EXPECT_TRUE(match.silent_after);
  const int said = shortfalls_said(errors);
  EXPECT_LE(static_cast<int>(match.gaps), said) << errors;
  EXPECT_LE(said, platform::SoundLead::kSteps) << errors;
  EXPECT_LE(occurrences(errors, kShortfall), 1u) << errors;
  std::cout << "disk driver, loaded: " << said << " shortfalls, " << match.gaps << " gaps heard; "
            << (said > 0 ? errors : std::string("the lead stayed at a buffer and a half\n"));
}

// Played flat out the device takes sound faster than the simulation makes it: the sound runs
// short again and again, the lead grows to its ceiling, and the end says both once.
TEST(LiveShow, ASoundThatKeepsRunningShortGrowsTheLeadToItsCeiling) {
  XServer x;
  LiveSetup setup;
  setup.disk_delay_ms = kFlatOut;
  LiveRun run(x, setup);
  XClient client(x.display());
  const auto window = client.find_window("QUIBCGAH", 10s);
  ASSERT_TRUE(window);
  // Long enough for more shortfalls than the lead has steps, also where the device's thread
  // waits its turn on a busy machine.
  std::this_thread::sleep_for(2s);
  client.request_close(*window);
  ASSERT_EQ(run.process().wait(5s), 0);
  const std::string errors = run.standard_error();
  EXPECT_GT(shortfalls_said(errors), platform::SoundLead::kSteps) << errors;
  EXPECT_EQ(occurrences(errors, kShortfall), 1u) << errors;
  EXPECT_NE(errors.find("from then on up to 59 ms of it was made ahead"), std::string::npos)
      << errors;
}

TEST(LiveShow, ClosingTheWindowAnswersTheKeyWait) {
  XServer x;
  LiveSetup setup;
  setup.with_picture = false;
  setup.disk_delay_ms = kFlatOut;
  LiveRun run(x, setup);
  const std::string errors = run.wait_for_error_text("File not found", 120s);
  ASSERT_NE(errors.find("File not found in module QUIBCGAH"), std::string::npos) << errors;
  XClient client(x.display());
  const auto window = client.find_window("QUIBCGAH", 5s);
  ASSERT_TRUE(window);
  ASSERT_FALSE(run.process().wait(500ms)) << "the report waits for a key";
  client.request_close(*window);
  EXPECT_EQ(run.process().wait(5s), 0);
}

TEST(LiveShow, RedirectedOutputTakesTheReportAndNothingWaits) {
  XServer x;
  LiveSetup setup;
  setup.with_picture = false;
  setup.disk_delay_ms = kFlatOut;
  setup.stdout_to_file = true;
  LiveRun run(x, setup);
  ASSERT_EQ(run.process().wait(120s), 0);
  const std::string output = run.standard_output();
  EXPECT_NE(output.find("File not found in module QUIBCGAH at address "), std::string::npos)
      << output;
  EXPECT_EQ(output.find("Hit any key"), std::string::npos) << output;
  EXPECT_EQ(run.standard_error().find("File not found"), std::string::npos)
      << "the report line goes to standard error only when the output is the console";
}

// With standard output and error closed, the first things opened (the X server's connection)
// would take their numbers, and the report line meant for standard error would go to the
// X server.
TEST(LiveShow, ClosedOutputStreamsLeaveTheDisplayConnectionAlone) {
  XServer x;
  LiveSetup setup;
  setup.program = "QUIB_FIN";
  setup.with_picture = false;
  setup.disk_delay_ms = kFlatOut;
  setup.output_streams_closed = true;
  LiveRun run(x, setup);
  EXPECT_EQ(run.process().wait(120s), 0);
}

TEST(LiveShow, HostKeysSaveAScreenshotAndARecordingIntoTheUsersFolders) {
  XServer x;
  LiveRun run(x, LiveSetup{});
  XClient client(x.display());
  const auto window = client.find_window("QUIBCGAH", 10s);
  ASSERT_TRUE(window);
  ASSERT_TRUE(wait_for_show_time(client, *window, 1)) << "a second into the show, in mode 2";
  client.press_with_control(*window, XK_F5);
  client.press_with_control(*window, XK_F6);
  // Until a second and a half of sound at 48 kHz has been recorded.
  ASSERT_NE(
      run.wait_for_error_text("recording the sound", kGetsThereWithin).find("recording the sound"),
      std::string::npos);
  const auto recording = files_in(run.home() / "Music");
  ASSERT_EQ(recording.size(), 1u);
  EXPECT_TRUE(wait_for_size(recording[0], 2 * 72000, kGetsThereWithin));
  client.press_with_control(*window, XK_F6);
  const std::string said = run.wait_for_error_text("sound recording saved", kGetsThereWithin);
  run.process().send(SIGTERM);
  EXPECT_EQ(run.process().wait(2s), 0);

  // No user-dirs.dirs in the test's home: the usual folder names.
  const auto pictures = files_in(run.home() / "Pictures");  // NAME-4x3.png sorts before NAME.png
  ASSERT_EQ(pictures.size(), 2u) << said;
  EXPECT_NE(said.find(pictures[1].string()), std::string::npos) << said;
  const machine::ScreenPicture shot = media::read_png(pictures[1]);
  const machine::ScreenPicture stretched = media::read_png(pictures[0]);
  EXPECT_EQ(std::pair(shot.width, shot.height), std::pair(640, 200))
      << "the mode 2 screen, pixel for pixel";
  EXPECT_EQ(std::pair(stretched.width, stretched.height), std::pair(960, 720));
  EXPECT_TRUE(std::any_of(shot.rgb.begin(), shot.rgb.end(), [](std::uint8_t v) { return v != 0; }));

  const auto music = files_in(run.home() / "Music");
  ASSERT_EQ(music.size(), 1u) << said;
  const auto recorded = read_wav(music[0]);
  // 1.5 s of the opening with its tunes.
  EXPECT_GT(recorded.size(), 48000u);
  EXPECT_TRUE(std::any_of(recorded.begin(), recorded.end(), [](std::int16_t s) { return s != 0; }));
}

// Links to nothing under the names that a recording of the next seconds would take, as
// someone else could plant them, leading out of the folder into `elsewhere`.
void plant_links(const std::filesystem::path& folder, const std::filesystem::path& elsewhere) {
  const std::time_t now = std::time(nullptr);
  for (std::time_t moment = now; moment < now + 20; ++moment) {
    std::tm local{};
    ::localtime_r(&moment, &local);
    char name[64];
    std::strftime(name, sizeof name, "QUIBCGAH-%Y%m%d-%H%M%S.wav", &local);
    std::filesystem::create_symlink(elsewhere / name, folder / name);
  }
}

std::size_t regular_files_in(const std::filesystem::path& folder) {
  const auto files = files_in(folder);
  return static_cast<std::size_t>(std::count_if(files.begin(), files.end(), [](const auto& f) {
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(f));
  }));
}

// The folders named in the environment are the user's folders, and a recording there follows
// no link planted under its name; without HOME and without those folders, a capture is
// refused with the reason rather than saved in the show's own folder.
TEST(LiveShow, HostKeysFollowTheFoldersOfTheEnvironmentAndWithoutHomeSaveNothing) {
  XServer x;
  for (const bool with_home : {true, false}) {
    LiveSetup setup;
    const TempFolder shot_folder, music_folder, elsewhere_folder;
    const std::filesystem::path& shots = shot_folder.path();
    const std::filesystem::path& music = music_folder.path();
    const std::filesystem::path& elsewhere = elsewhere_folder.path();
    if (with_home) {
      setup.environment["XDG_PICTURES_DIR"] = shots.string();
      setup.environment["XDG_MUSIC_DIR"] = music.string();
      plant_links(music, elsewhere);
    } else {
      setup.environment["HOME"] = "";
    }
    LiveRun run(x, setup);
    if (with_home) {
      // In the usual folder too, which is not to be used.
      std::filesystem::create_directory(run.home() / "Music");
      plant_links(run.home() / "Music", elsewhere);
    }
    XClient client(x.display());
    const auto window = client.find_window("QUIBCGAH", 10s);
    ASSERT_TRUE(window);
    std::this_thread::sleep_for(1s * kStartUpSlowdown);
    client.press_with_control(*window, XK_F5);
    client.press_with_control(*window, XK_F6);
    std::this_thread::sleep_for(500ms);
    client.press_with_control(*window, XK_F6);
    const std::string said =
        run.wait_for_error_text(with_home ? "sound recording saved" : "cannot record", 5s);
    run.process().send(SIGTERM);
    EXPECT_EQ(run.process().wait(2s), 0);
    if (with_home) {
      EXPECT_EQ(files_in(shots).size(), 2u) << said;
      EXPECT_EQ(regular_files_in(music), 1u) << said;
      EXPECT_EQ(files_in(elsewhere), std::vector<std::filesystem::path>{}) << said;
      EXPECT_FALSE(std::filesystem::exists(run.home() / "Pictures")) << said;
    } else {
      EXPECT_NE(said.find("cannot save the screenshot: there is no pictures folder to save it in "
                          "(HOME is not set)"),
                std::string::npos)
          << said;
      EXPECT_NE(said.find("cannot record the sound: there is no music folder"), std::string::npos)
          << said;
      EXPECT_FALSE(std::filesystem::exists(run.folder() / "show" / "Pictures")) << said;
      EXPECT_FALSE(std::filesystem::exists(run.folder() / "show" / "Music")) << said;
    }
  }
}

TEST(LiveShow, WithoutASoundDeviceTheShowRunsSilentAtItsPace) {
  XServer x;
  LiveSetup setup;
  setup.audio_driver = "no-such-driver";
  LiveRun run(x, setup);
  XClient client(x.display());
  ASSERT_TRUE(client.find_window("QUIBCGAH", 10s));
  // Flat out, the whole show takes a small fraction of a second.
  std::this_thread::sleep_for(1500ms);
  ASSERT_FALSE(run.process().wait(0ms)) << run.standard_error();
  run.process().send(SIGTERM);
  EXPECT_EQ(run.process().wait(2s), 0);
  const std::string errors = run.standard_error();
  EXPECT_EQ(count_lines(errors), 1u) << errors;
  EXPECT_NE(errors.find("no sound device"), std::string::npos) << errors;
}

TEST(LiveShow, WithoutADisplayOneLineNamesQuibRender) {
  XServer x;
  LiveSetup setup;
  setup.program = "QUIB_FIN";
  setup.display = ":4999";  // no server there
  LiveRun run(x, setup);
  EXPECT_EQ(run.process().wait(10s), 1);
  const std::string errors = run.standard_error();
  EXPECT_EQ(count_lines(errors), 1u) << errors;
  EXPECT_NE(errors.find("quib-render"), std::string::npos) << errors;
}

}  // namespace
}  // namespace quib::test
