// How the live programs end, under each sound driver: a signal early in the start-up or later,
// the window closed by its title bar or destroyed by another client, a sound server that has
// stopped answering, the display connection lost. Every ending is prompt, exits 0 (1 for a lost
// display) and leaves an open recording finished.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include <X11/keysym.h>

#include "live_run.h"
#include "pulse_server.h"

namespace quib::testing {
namespace {

// However the program is told to end, it has ended within this.
constexpr auto kPromptExit = 500ms;

struct Driver {
  const char* sdl_name;
  bool needs_server;
};

constexpr Driver kDisk{"disk", false};
constexpr Driver kDummy{"dummy", false};
constexpr Driver kPulse{"pulseaudio", true};
constexpr Driver kNone{"nosuchdriver", false};

// The program with the driver, and for PulseAudio a server of the test's own.
class ShowUnderDriver {
 public:
  // `server_stopped_first`: the server is stopped (SIGSTOP) before the program starts.
  ShowUnderDriver(const XServer& x, const Driver& driver, LiveSetup setup = {},
                  bool server_stopped_first = false) {
    setup.audio_driver = driver.sdl_name;
    if (driver.needs_server) {
      server_ = std::make_unique<PulseServer>();
      if (server_stopped_first) server_->daemon().send(SIGSTOP);
      for (const auto& [name, value] : server_->client_environment())
        if (name != "PATH" && name != "HOME") setup.environment[name] = value;
    }
    run_ = std::make_unique<LiveRun>(x, setup);
  }
  LiveRun& run() { return *run_; }
  PulseServer& server() { return *server_; }

 private:
  std::unique_ptr<PulseServer> server_;
  std::unique_ptr<LiveRun> run_;
};

// The exit status, once the program has ended; `took` is how long that was from now.
std::optional<int> wait_for_end(Process& process, std::chrono::milliseconds& took) {
  const auto from = std::chrono::steady_clock::now();
  const auto status = process.wait(10s);
  took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from);
  return status;
}

enum class Ending { early_sigterm, sigint, sigterm, sighup, sigquit, close_window, destroy_window };

std::string name_of(Ending ending) {
  switch (ending) {
    case Ending::early_sigterm: return "SigtermAtStart";
    case Ending::sigint: return "Sigint";
    case Ending::sigterm: return "Sigterm";
    case Ending::sighup: return "Sighup";
    case Ending::sigquit: return "Sigquit";
    case Ending::close_window: return "WindowClosed";
    case Ending::destroy_window: return "WindowDestroyed";
  }
  return "Unknown";
}

class LiveShowEnding : public ::testing::TestWithParam<std::tuple<Driver, Ending>> {};

// A signal in the first 50 ms (150 ms sanitized) comes while SDL and the window start up. The later endings come
// well into the opening, with its tunes, and a recording running.
TEST_P(LiveShowEnding, EndsPromptlyWithExitCodeZeroAndTheRecordingFinished) {
  const auto [driver, ending] = GetParam();
  XServer x;
  ShowUnderDriver show(x, driver);
  Process& process = show.run().process();
  std::chrono::milliseconds took{};
  if (ending == Ending::early_sigterm) {
    std::this_thread::sleep_for(50ms * kStartUpSlowdown);
    process.send(SIGTERM);
    EXPECT_EQ(wait_for_end(process, took), 0) << show.run().standard_error();
    EXPECT_LT(took, kPromptExit);
    return;
  }
  XClient client(x.display());
  const auto window = client.find_window("QUIBCGAH", 10s);
  ASSERT_TRUE(window);
  std::this_thread::sleep_for(500ms);
  client.press_with_control(*window, XK_F6);
  ASSERT_NE(show.run().wait_for_error_text("recording the sound", 5s).find("recording the sound"),
            std::string::npos);
  std::this_thread::sleep_for(1s);
  ASSERT_FALSE(process.wait(0ms)) << show.run().standard_error();
  switch (ending) {
    case Ending::sigint: process.send(SIGINT); break;
    case Ending::sigterm: process.send(SIGTERM); break;
    case Ending::sighup: process.send(SIGHUP); break;
    case Ending::sigquit: process.send(SIGQUIT); break;
    case Ending::close_window: client.request_close(*window); break;
    case Ending::destroy_window: client.destroy(*window); break;
    case Ending::early_sigterm: break;
  }
  EXPECT_EQ(wait_for_end(process, took), 0) << show.run().standard_error();
  EXPECT_LT(took, kPromptExit);
  const auto music = files_in(show.run().home() / "Music");
  ASSERT_EQ(music.size(), 1u) << show.run().standard_error();
  EXPECT_EQ(incomplete_wav(music[0]), "");
  const std::string errors = show.run().standard_error();
  EXPECT_NE(errors.find("sound recording saved"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("no sound device") == std::string::npos, driver.sdl_name != kNone.sdl_name)
      << errors;
}

INSTANTIATE_TEST_SUITE_P(
    Endings, LiveShowEnding,
    ::testing::Combine(::testing::Values(kDisk, kDummy, kPulse, kNone),
                       ::testing::Values(Ending::early_sigterm, Ending::sigint, Ending::sigterm,
                                         Ending::close_window, Ending::destroy_window)),
    [](const ::testing::TestParamInfo<std::tuple<Driver, Ending>>& info) {
      std::string driver = std::get<0>(info.param).sdl_name;
      driver[0] = static_cast<char>(std::toupper(driver[0]));
      return driver + name_of(std::get<1>(info.param));
    });

// The terminal closed (SIGHUP) and Ctrl+\ (SIGQUIT) end the show as SIGTERM does; once is
// enough for them, on one driver.
INSTANTIATE_TEST_SUITE_P(
    TerminalEndings, LiveShowEnding,
    ::testing::Combine(::testing::Values(kDisk), ::testing::Values(Ending::sighup, Ending::sigquit)),
    [](const ::testing::TestParamInfo<std::tuple<Driver, Ending>>& info) {
      return "Disk" + name_of(std::get<1>(info.param));
    });

// Past a file size limit the recording's write fails: the recording stops and says why, the
// sound recorded until then is kept as a whole WAV file, and the show goes on.
TEST(LiveShow, PastAFileSizeLimitTheRecordingStopsAndTheShowGoesOn) {
  XServer x;
  LiveSetup setup;
  setup.file_size_limit_blocks = 200;  // 100 kB: about a second of sound
  LiveRun run(x, setup);
  XClient client(x.display());
  const auto window = client.find_window("QUIBCGAH", 10s);
  ASSERT_TRUE(window);
  std::this_thread::sleep_for(500ms);
  client.press_with_control(*window, XK_F6);
  const std::string said = run.wait_for_error_text("the recording failed", 10s);
  EXPECT_NE(said.find("File too large; the sound until then is saved in"), std::string::npos)
      << said;
  std::this_thread::sleep_for(1s);
  ASSERT_FALSE(run.process().wait(0ms)) << run.standard_error();
  run.process().send(SIGTERM);
  std::chrono::milliseconds took{};
  EXPECT_EQ(wait_for_end(run.process(), took), 0) << run.standard_error();
  const auto music = files_in(run.home() / "Music");
  ASSERT_EQ(music.size(), 1u) << run.standard_error();
  EXPECT_EQ(incomplete_wav(music[0]), "");
  EXPECT_GT(read_wav_samples(music[0]).size(), 40000u);
}

TEST(LiveShow, ALostDisplayFinishesTheRecordingAndExitsWithOne) {
  XServer x;
  LiveRun run(x, LiveSetup{});
  XClient client(x.display());
  const auto window = client.find_window("QUIBCGAH", 10s);
  ASSERT_TRUE(window);
  std::this_thread::sleep_for(500ms);
  client.press_with_control(*window, XK_F6);
  ASSERT_NE(run.wait_for_error_text("recording the sound", 5s).find("recording the sound"),
            std::string::npos);
  std::this_thread::sleep_for(1s);
  client.kill_owner(*window);
  std::chrono::milliseconds took{};
  EXPECT_EQ(wait_for_end(run.process(), took), 1);
  EXPECT_LT(took, kPromptExit);
  const std::string errors = run.standard_error();
  EXPECT_NE(errors.find("QUIBCGAH: the connection to the display was lost"), std::string::npos) << errors;
  const auto music = files_in(run.home() / "Music");
  ASSERT_EQ(music.size(), 1u) << errors;
  EXPECT_EQ(incomplete_wav(music[0]), "");
  EXPECT_GT(read_wav_samples(music[0]).size(), 24000u) << "a second of the show was recorded";
}

// Ends the program by SIGTERM or by closing its window: exit code 0, at once.
void end_promptly(ShowUnderDriver& show, XClient& client, unsigned long window, Ending ending) {
  if (ending == Ending::sigterm)
    show.run().process().send(SIGTERM);
  else
    client.request_close(window);
  std::chrono::milliseconds took{};
  EXPECT_EQ(wait_for_end(show.run().process(), took), 0) << show.run().standard_error();
  EXPECT_LT(took, kPromptExit);
}

// A sound server that stops answering holds the sound, and with it the show, which says so
// once; the program still ends at once when told to.
class StalledSoundServer : public ::testing::TestWithParam<Ending> {};

TEST_P(StalledSoundServer, NeitherHoldsTheEndNorPassesUnsaid) {
  XServer x;
  ShowUnderDriver show(x, kPulse);
  XClient client(x.display());
  const auto window = client.find_window("QUIBCGAH", 10s);
  ASSERT_TRUE(window);
  std::this_thread::sleep_for(1s);
  show.server().daemon().send(SIGSTOP);
  const std::string said = show.run().wait_for_error_text("stopped taking sound", 3s);
  ASSERT_NE(said.find("QUIBCGAH: the sound device has stopped taking sound"), std::string::npos) << said;
  std::this_thread::sleep_for(1s);
  end_promptly(show, client, *window, GetParam());
  const std::string errors = show.run().standard_error();
  const auto first = errors.find("stopped taking sound");
  EXPECT_EQ(errors.find("stopped taking sound", first + 1), std::string::npos) << "said once: " << errors;
}

INSTANTIATE_TEST_SUITE_P(Endings, StalledSoundServer,
                         ::testing::Values(Ending::sigterm, Ending::close_window),
                         [](const ::testing::TestParamInfo<Ending>& info) { return name_of(info.param); });

// A server that is there but stopped before the show starts takes the connection and never
// answers. An end while the show waits for it ends the program at once; else the show runs
// silent after a few seconds, and says why.
class SoundServerStoppedAtTheStart : public ::testing::TestWithParam<Ending> {};

TEST_P(SoundServerStoppedAtTheStart, EndsTheWaitAtOnce) {
  XServer x;
  ShowUnderDriver show(x, kPulse, {}, true);
  XClient client(x.display());
  const auto window = client.find_window("QUIBCGAH", 10s);
  ASSERT_TRUE(window);
  std::this_thread::sleep_for(300ms);
  ASSERT_FALSE(show.run().process().wait(0ms)) << show.run().standard_error();
  end_promptly(show, client, *window, GetParam());
  const std::string errors = show.run().standard_error();
  EXPECT_EQ(errors.find("no sound device"), std::string::npos) << "an end is no failure: " << errors;
}

INSTANTIATE_TEST_SUITE_P(Endings, SoundServerStoppedAtTheStart,
                         ::testing::Values(Ending::sigterm, Ending::close_window),
                         [](const ::testing::TestParamInfo<Ending>& info) { return name_of(info.param); });

TEST(LiveShow, ASoundServerThatNeverAnswersLeavesTheShowSilent) {
  XServer x;
  ShowUnderDriver show(x, kPulse, {}, true);
  const std::string said = show.run().wait_for_error_text("runs silent", 15s);
  EXPECT_NE(said.find("QUIBCGAH: no sound device (PulseAudio: the server did not answer within 5 s); "
                      "the show runs silent"),
            std::string::npos)
      << said;
  ASSERT_FALSE(show.run().process().wait(0ms)) << said;
  show.run().process().send(SIGTERM);
  std::chrono::milliseconds took{};
  EXPECT_EQ(wait_for_end(show.run().process(), took), 0) << show.run().standard_error();
  EXPECT_LT(took, kPromptExit);
}

// Through a real sound server, recorded from its sink: the whole CGA show is quib-render's
// sound sample for sample, without a gap, and ends by itself.
TEST(LiveShow, TheWholeCgaShowThroughASoundServerIsTheHeadlessWav) {
  QUIB_NEEDS_FIXED_CLOCK();
  XServer x;
  LiveSetup setup;
  setup.fixed_clock = true;
  ShowUnderDriver show(x, kPulse, setup);
  ASSERT_EQ(show.run().process().wait(240s), 0) << show.run().standard_error();
  std::this_thread::sleep_for(300ms);  // the last samples reach the monitor
  const std::string errors = show.run().standard_error();
  EXPECT_EQ(errors.find("ran short"), std::string::npos) << errors;
  const auto heard = without_leading_silence(show.server().sink_samples());
  const auto expected = without_leading_silence(headless_wav("cga", show.run().folder() / "show"));
  ASSERT_FALSE(expected.empty());
  ASSERT_GE(heard.size(), expected.size()) << "the sink played less than the show";
  std::size_t first_difference = 0;
  while (first_difference < expected.size() && heard[first_difference] == expected[first_difference])
    ++first_difference;
  EXPECT_EQ(first_difference, expected.size()) << "of " << expected.size() << " samples";
}

}  // namespace
}  // namespace quib::testing
