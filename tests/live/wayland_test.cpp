// The live programs on a Wayland compositor of the test's own (no graphics card, so OpenGL
// would be drawn by the processor): the window's picture, its keys, fullscreen, the title,
// every ending with a recording open, a compositor that goes away, and a whole show.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "live_run.h"
#include "wayland_session.h"

namespace quib::test {
namespace {

constexpr auto kPromptExit = 500ms;
// About 1.5 times a sound card's pace, as the whole show on X runs.
constexpr int kQuickDelayMs = 7;
constexpr int kFlatOut = 0;
constexpr const char* kDash = " \u2014 ";

// The names of the program's threads now.
std::vector<std::string> thread_names(pid_t pid) {
  std::vector<std::string> names;
  for (const auto& task : files_in("/proc/" + std::to_string(pid) + "/task")) {
    std::string name;
    std::getline(std::ifstream(task / "comm"), name);
    names.push_back(name);
  }
  return names;
}

// Mesa's software rasteriser runs threads of these names while it draws.
bool software_opengl_runs(pid_t pid) {
  const auto names = thread_names(pid);
  return std::any_of(names.begin(), names.end(),
                     [](const std::string& n) { return n.starts_with("llvmpipe"); });
}

// At output scale 2 the window has twice its size in pixels, and the picture fills them: the
// error report's screen (it stands still, waiting for a key) photographed from the compositor
// is the headless screen, exactly stretched and centred, with bars above and below on the
// output of 5:4, and so at other sizes of the window. Drawn by our own stretch where OpenGL is
// the processor's, no software rasteriser runs; asked for SDL's OpenGL renderer, the window
// shows the same.
class WaylandDrawing : public ::testing::TestWithParam<std::optional<std::string>> {};

TEST_P(WaylandDrawing, TheVgaErrorReportIsExactAtScaleTwoAtEverySizeAndEndsOnAKey) {
  QUIB_NEEDS_WAYLAND();
  QUIB_NEEDS_FIXED_CLOCK();
  WaylandSession session(WaylandSession::Setup{.scale = 2});
  LiveSetup setup;
  setup.program = "QUIB_FIN";
  setup.with_picture = false;
  setup.fixed_clock = true;
  setup.disk_delay_ms = kFlatOut;
  setup.render_driver = GetParam();
  LiveRun run(session.client_environment(), setup);
  const std::string report = run.wait_for_error_text("File not found", 240s);
  ASSERT_NE(report.find("File not found in module QUIB_FIN at address "), std::string::npos)
      << report;
  ASSERT_TRUE(session.find_view("QUIB_FIN", 5s));

  // The report's screen comes due once its sound is heard, and a busy compositor shows it a
  // while after that: photographed until it shows, within a generous bound.
  const machine::ScreenPicture expected = headless_key_wait_screen("vga", run.folder() / "show");
  machine::ScreenPicture shot = session.photograph();
  for (const auto until = std::chrono::steady_clock::now() + kGetsThereWithin;
       std::pair(shot.width, shot.height) == std::pair(1280, 1024) &&
       stretch_mismatch(expected, shot) >= 0.001 && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(100ms);
    shot = session.photograph();
  }
  ASSERT_EQ(std::pair(shot.width, shot.height), std::pair(1280, 1024)) << "the output in pixels";
  EXPECT_LT(stretch_mismatch(expected, shot), 0.001);
  EXPECT_GT(
      stretch_mismatch(machine::ScreenPicture{expected.width, expected.height,
                                              std::vector<std::uint8_t>(expected.rgb.size(), 0)},
                       shot),
      0.1)
      << "a black screen would not pass";
  if (!GetParam()) {
    EXPECT_FALSE(software_opengl_runs(run.process().pid()));
  }
  // Wider than 4:3 (bars left and right), then taller (bars above and below), in logical units.
  for (const auto& [width, height] : {std::pair(550, 250), std::pair(300, 430)}) {
    session.resize("QUIB_FIN", width, height);
    // Photographed until the window, at its new size, shows the picture again.
    auto view = session.find_view("QUIB_FIN", 0ms);
    machine::ScreenPicture window;
    for (const auto until = std::chrono::steady_clock::now() + kGetsThereWithin;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(100ms)) {
      view = session.find_view("QUIB_FIN", 0ms);
      if (!view || std::pair(view->width, view->height) != std::pair(width, height)) continue;
      window = session.photograph(*view);
      if (std::pair(window.width, window.height) == std::pair(2 * width, 2 * height) &&
          stretch_mismatch(expected, window) < 0.001)
        break;
    }
    ASSERT_TRUE(view);
    ASSERT_EQ(std::pair(view->width, view->height), std::pair(width, height));
    ASSERT_EQ(std::pair(window.width, window.height), std::pair(2 * width, 2 * height));
    EXPECT_LT(stretch_mismatch(expected, window), 0.001) << width << " x " << height;
  }

  ASSERT_FALSE(run.process().wait(0ms)) << "the report waits for a key";
  session.press("space");
  EXPECT_EQ(run.process().wait(10s), 0) << run.standard_error();
}

INSTANTIATE_TEST_SUITE_P(Drawing, WaylandDrawing,
                         ::testing::Values(std::nullopt, std::optional<std::string>("opengl")),
                         drawing_name);

// On a Wayland desktop with XWayland, SDL opens the window through X, as a desktop's programs
// are started (both displays named, no choice of SDL's): XWayland has no direct rendering
// without a graphics card, so the window draws its own pixels there too, and the compositor
// shows the headless screen; the title reaches it in UTF-8.
TEST(WaylandShow, ThroughXWaylandTheWindowDrawsItsOwnPixels) {
  QUIB_NEEDS_WAYLAND();
  QUIB_NEEDS_FIXED_CLOCK();
  WaylandSession session(WaylandSession::Setup{.width = 1280, .height = 960, .xwayland = true});
  LiveSetup setup;
  setup.program = "QUIB_FIN";
  setup.with_picture = false;
  setup.fixed_clock = true;
  setup.disk_delay_ms = kFlatOut;
  LiveRun run(session.desktop_environment(), setup);
  const std::string report = run.wait_for_error_text("File not found", 240s);
  ASSERT_NE(report.find("File not found in module QUIB_FIN"), std::string::npos) << report;
  const auto view = session.find_view("QUIB_FIN", 5s);
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->through_x);
  EXPECT_TRUE(view->title.starts_with(std::string("QUIB_FIN") + kDash)) << view->title;
  std::this_thread::sleep_for(500ms);
  const machine::ScreenPicture shot = session.photograph();
  EXPECT_LT(stretch_mismatch(headless_key_wait_screen("vga", run.folder() / "show"), shot), 0.001);
  EXPECT_FALSE(software_opengl_runs(run.process().pid()));
  session.press("space");
  EXPECT_EQ(run.process().wait(10s), 0) << run.standard_error();
}

// The window's own keys through the compositor's seat, and its title in UTF-8 as the
// compositor shows it: paused, the title says so and the time stands; a scene jump while
// paused lands on the next scene; F11 takes the window to fullscreen and back.
TEST(WaylandShow, PausesSeeksAndGoesFullscreenByItsKeys) {
  QUIB_NEEDS_WAYLAND();
  WaylandSession session;
  LiveRun run(session.client_environment(), LiveSetup{});
  // The scenes are known once the title tells the length.
  const std::string first = session.wait_for_title("QUIBCGAH", " / ", 10s * kStartUpSlowdown);
  EXPECT_FALSE(session.find_view("QUIBCGAH", 0ms)->through_x) << "on the compositor itself";
  ASSERT_TRUE(first.starts_with(std::string("QUIBCGAH") + kDash + "opening" + kDash)) << first;

  session.press("Pause");
  const std::string paused = session.wait_for_title("QUIBCGAH", "paused", 5s * kStartUpSlowdown);
  ASSERT_TRUE(paused.ends_with(std::string(kDash) + "paused")) << paused;
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(session.find_view("QUIBCGAH", 0ms)->title, paused) << "the time stands while paused";

  session.press("Right", true);
  const std::string sought =
      session.wait_for_title("QUIBCGAH", "greeting cycle 1", 5s * kStartUpSlowdown);
  EXPECT_NE(sought.find(std::string(kDash) + "greeting cycle 1" + kDash + "0:15 / "),
            std::string::npos)
      << sought;
  EXPECT_TRUE(sought.ends_with("paused")) << sought;

  EXPECT_FALSE(session.find_view("QUIBCGAH", 0ms)->fullscreen);
  session.press("F11");
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(session.find_view("QUIBCGAH", 0ms)->fullscreen);
  session.press("F11");
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(session.find_view("QUIBCGAH", 0ms)->fullscreen);

  run.process().send(SIGTERM);
  std::chrono::milliseconds took{};
  EXPECT_EQ(wait_for_end(run.process(), took), 0) << run.standard_error();
  EXPECT_LT(took, kPromptExit);
}

enum class Ending { sigterm, close_window, compositor_killed };

// However the show is ended with a recording running, it ends at once and the recording is a
// whole WAV file; a compositor that goes away ends it as a lost X display does, with one line
// and code 1.
class WaylandShowEnding : public ::testing::TestWithParam<Ending> {};

TEST_P(WaylandShowEnding, EndsPromptlyWithTheRecordingFinished) {
  QUIB_NEEDS_WAYLAND();
  WaylandSession session;
  LiveRun run(session.client_environment(), LiveSetup{});
  ASSERT_TRUE(session.find_view("QUIBCGAH", 10s * kStartUpSlowdown)) << run.standard_error();
  std::this_thread::sleep_for(500ms);
  session.press("F6", true);
  ASSERT_NE(run.wait_for_error_text("recording the sound", 5s).find("recording the sound"),
            std::string::npos);
  std::this_thread::sleep_for(1s);
  ASSERT_FALSE(run.process().wait(0ms)) << run.standard_error();
  switch (GetParam()) {
    case Ending::sigterm: run.process().send(SIGTERM); break;
    case Ending::close_window: session.close("QUIBCGAH"); break;
    case Ending::compositor_killed: session.compositor().send(SIGKILL); break;
  }
  std::chrono::milliseconds took{};
  const bool lost = GetParam() == Ending::compositor_killed;
  EXPECT_EQ(wait_for_end(run.process(), took), lost ? 1 : 0) << run.standard_error();
  EXPECT_LT(took, kPromptExit);
  const std::string errors = run.standard_error();
  EXPECT_NE(errors.find("sound recording saved"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("QUIBCGAH: the connection to the display was lost\n") != std::string::npos,
            lost)
      << errors;
  const auto music = files_in(run.home() / "Music");
  ASSERT_EQ(music.size(), 1u) << errors;
  EXPECT_EQ(incomplete_wav(music[0]), "");
  EXPECT_GT(read_wav(music[0]).size(), 24000u) << "a second of the show was recorded";
}

INSTANTIATE_TEST_SUITE_P(Endings, WaylandShowEnding,
                         ::testing::Values(Ending::sigterm, Ending::close_window,
                                           Ending::compositor_killed),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                           switch (info.param) {
                             case Ending::sigterm: return std::string("Sigterm");
                             case Ending::close_window: return std::string("WindowClosed");
                             case Ending::compositor_killed: return std::string("CompositorKilled");
                           }
                           return std::string("Unknown");
                         });

// Where the whole show's sound goes, and how the test hears it.
struct SoundPath {
  virtual ~SoundPath() = default;
  virtual void prepare(LiveSetup& setup) = 0;
  virtual std::vector<std::int16_t> heard(const LiveRun& run) = 0;
};

// SDL's disk driver, a little faster than a sound card.
struct DiskSound : SoundPath {
  void prepare(LiveSetup& setup) override {
    setup.audio_driver = "disk";
    setup.disk_delay_ms = kQuickDelayMs;
    setup.keep_sound = true;
  }
  std::vector<std::int16_t> heard(const LiveRun& run) override {
    return read_raw_samples(run.audio_file());
  }
};

// The whole CGA show on Wayland ends by itself with quib-render's sound, sample for sample and
// nothing after it but silence, never short, drawn all along without the software rasteriser.
void whole_cga_show_sounds_the_headless_wav(SoundPath& sound) {
  WaylandSession session;
  LiveSetup setup;
  setup.fixed_clock = true;
  sound.prepare(setup);
  LiveRun run(session.client_environment(), setup);
  ASSERT_TRUE(session.find_view("QUIBCGAH", 10s)) << run.standard_error();
  std::this_thread::sleep_for(2s);  // well into the opening, its pictures drawn
  EXPECT_FALSE(software_opengl_runs(run.process().pid()));
  ASSERT_EQ(run.process().wait(240s), 0) << run.standard_error();
  const std::string errors = run.standard_error();
  EXPECT_EQ(errors.find("ran short"), std::string::npos) << errors;

  const auto live = without_leading_silence(sound.heard(run));
  const auto expected = without_leading_silence(headless_wav("cga", run.folder() / "show"));
  ASSERT_FALSE(expected.empty());
  ASSERT_GE(live.size(), expected.size()) << "less was heard than the show";
  std::size_t first_difference = 0;
  while (first_difference < expected.size() && live[first_difference] == expected[first_difference])
    ++first_difference;
  EXPECT_EQ(first_difference, expected.size()) << "of " << expected.size() << " samples";
  EXPECT_TRUE(std::all_of(live.begin() + static_cast<std::ptrdiff_t>(expected.size()), live.end(),
                          [](std::int16_t s) { return s == 0; }));
}

TEST(WaylandShow, TheWholeCgaShowEndsByItselfAndSoundsTheHeadlessWav) {
  QUIB_NEEDS_WAYLAND();
  QUIB_NEEDS_FIXED_CLOCK();
  DiskSound disk;
  whole_cga_show_sounds_the_headless_wav(disk);
}

}  // namespace
}  // namespace quib::test
