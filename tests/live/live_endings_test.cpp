// How the live programs end, under each sound driver: a signal early in the start-up or later,
// the window closed by its title bar or destroyed by another client, a sound server that has
// stopped answering, the display connection lost. Every ending is prompt, exits 0 (1 for a lost
// display) and leaves an open recording finished.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "live_run.h"
#include "pipewire_server.h"
#include "platform/live/audio_pacer.h"
#include "platform/live/sound_lead.h"
#include "pulse_server.h"

namespace quib::test {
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

enum class ServerKind { pulseaudio, pipewire };

// The program with the driver, and for PulseAudio a server of the test's own (a PulseAudio
// daemon, or PipeWire with its PulseAudio server).
class ShowUnderDriver {
 public:
  // `server_stopped_first`: the server is stopped (SIGSTOP) before the program starts.
  ShowUnderDriver(const XServer& x, const Driver& driver, LiveSetup setup = {},
                  bool server_stopped_first = false, ServerKind kind = ServerKind::pulseaudio) {
    setup.audio_driver = driver.sdl_name;
    if (driver.needs_server) {
      if (kind == ServerKind::pipewire)
        server_ = std::make_unique<PipeWireServer>();
      else
        server_ = std::make_unique<PulseServer>();
      if (server_stopped_first) server_->daemon().send(SIGSTOP);
      for (const auto& [name, value] : server_->client_environment())
        if (name != "PATH" && name != "HOME") setup.environment[name] = value;
    }
    run_ = std::make_unique<LiveRun>(x, setup);
  }
  LiveRun& run() { return *run_; }
  SoundServer& server() { return *server_; }

 private:
  std::unique_ptr<SoundServer> server_;
  std::unique_ptr<LiveRun> run_;
};

// Half a second of sound at 48 kHz, and the WAV header.
constexpr std::uintmax_t kRecordedBytes = 44 + 2 * 24000;

// Ctrl+F6, then a wait until the recording holds `bytes`.
void start_recording(LiveRun& run, XClient& client, unsigned long window, std::uintmax_t bytes) {
  client.press_with_control(window, XK_F6);
  ASSERT_NE(
      run.wait_for_error_text("recording the sound", kGetsThereWithin).find("recording the sound"),
      std::string::npos);
  const auto recording = files_in(run.home() / "Music");
  ASSERT_EQ(recording.size(), 1u);
  ASSERT_TRUE(wait_for_size(recording[0], bytes, kGetsThereWithin)) << run.standard_error();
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

// A signal that comes as soon as the program has taken its end signals comes while SDL and the
// window start up. The later endings come well into the opening, with its tunes, and a
// recording running.
TEST_P(LiveShowEnding, EndsPromptlyWithExitCodeZeroAndTheRecordingFinished) {
  const auto [driver, ending] = GetParam();
  XServer x;
  ShowUnderDriver show(x, driver);
  Process& process = show.run().process();
  std::chrono::milliseconds took{};
  if (ending == Ending::early_sigterm) {
    ASSERT_TRUE(process.wait_until_catching(SIGTERM, kGetsThereWithin));
    process.send(SIGTERM);
    EXPECT_EQ(wait_for_end(process, took), 0) << show.run().standard_error();
    EXPECT_LT(took, kPromptExit);
    return;
  }
  XClient client(x.display());
  const auto window = client.find_window("QUIBCGAH", 10s);
  ASSERT_TRUE(window);
  ASSERT_TRUE(wait_for_show_time(client, *window, 1)) << show.run().standard_error();
  ASSERT_NO_FATAL_FAILURE(start_recording(show.run(), client, *window, kRecordedBytes));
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

INSTANTIATE_TEST_SUITE_P(Endings, LiveShowEnding,
                         ::testing::Combine(::testing::Values(kDisk, kDummy, kPulse, kNone),
                                            ::testing::Values(Ending::early_sigterm, Ending::sigint,
                                                              Ending::sigterm, Ending::close_window,
                                                              Ending::destroy_window)),
                         [](const ::testing::TestParamInfo<std::tuple<Driver, Ending>>& info) {
                           std::string driver = std::get<0>(info.param).sdl_name;
                           driver[0] = static_cast<char>(std::toupper(driver[0]));
                           return driver + name_of(std::get<1>(info.param));
                         });

// The terminal closed (SIGHUP) and Ctrl+\ (SIGQUIT) end the show as SIGTERM does; once is
// enough for them, on one driver.
INSTANTIATE_TEST_SUITE_P(TerminalEndings, LiveShowEnding,
                         ::testing::Combine(::testing::Values(kDisk),
                                            ::testing::Values(Ending::sighup, Ending::sigquit)),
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
  EXPECT_GT(read_wav(music[0]).size(), 40000u);
}

TEST(LiveShow, ALostDisplayFinishesTheRecordingAndExitsWithOne) {
  XServer x;
  LiveRun run(x, LiveSetup{});
  XClient client(x.display());
  const auto window = client.find_window("QUIBCGAH", 10s);
  ASSERT_TRUE(window);
  ASSERT_TRUE(wait_for_show_time(client, *window, 1)) << run.standard_error();
  ASSERT_NO_FATAL_FAILURE(start_recording(run, client, *window, kRecordedBytes));
  client.kill_owner(*window);
  std::chrono::milliseconds took{};
  EXPECT_EQ(wait_for_end(run.process(), took), 1);
  EXPECT_LT(took, kPromptExit);
  const std::string errors = run.standard_error();
  EXPECT_NE(errors.find("QUIBCGAH: the connection to the display was lost"), std::string::npos)
      << errors;
  const auto music = files_in(run.home() / "Music");
  ASSERT_EQ(music.size(), 1u) << errors;
  EXPECT_EQ(incomplete_wav(music[0]), "");
  EXPECT_GE(read_wav(music[0]).size(), 24000u) << "half a second of the show was recorded";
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
  ASSERT_TRUE(wait_for_show_time(client, *window, 1)) << show.run().standard_error();
  show.server().daemon().send(SIGSTOP);
  const std::string said = show.run().wait_for_error_text("stopped taking sound", kGetsThereWithin);
  ASSERT_NE(said.find("QUIBCGAH: the sound device has stopped taking sound"), std::string::npos)
      << said;
  std::this_thread::sleep_for(1s);  // time to say it again, were it to
  end_promptly(show, client, *window, GetParam());
  const std::string errors = show.run().standard_error();
  const auto first = errors.find("stopped taking sound");
  EXPECT_EQ(errors.find("stopped taking sound", first + 1), std::string::npos)
      << "said once: " << errors;
}

INSTANTIATE_TEST_SUITE_P(Endings, StalledSoundServer,
                         ::testing::Values(Ending::sigterm, Ending::close_window),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                           return name_of(info.param);
                         });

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
  EXPECT_EQ(errors.find("no sound device"), std::string::npos)
      << "an end is no failure: " << errors;
}

INSTANTIATE_TEST_SUITE_P(Endings, SoundServerStoppedAtTheStart,
                         ::testing::Values(Ending::sigterm, Ending::close_window),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                           return name_of(info.param);
                         });

TEST(LiveShow, ASoundServerThatNeverAnswersLeavesTheShowSilent) {
  XServer x;
  ShowUnderDriver show(x, kPulse, {}, true);
  const std::string said = show.run().wait_for_error_text("runs silent", kGetsThereWithin);
  EXPECT_NE(
      said.find("QUIBCGAH: no sound device (PulseAudio: the server did not answer within 5 s); "
                "the show runs silent"),
      std::string::npos)
      << said;
  ASSERT_FALSE(show.run().process().wait(0ms)) << said;
  show.run().process().send(SIGTERM);
  std::chrono::milliseconds took{};
  EXPECT_EQ(wait_for_end(show.run().process(), took), 0) << show.run().standard_error();
  EXPECT_LT(took, kPromptExit);
}

// The whole CGA show through a real sound server, recorded from its sink, is quib-render's
// sound sample for sample to its last one, and ends by itself. Where the sound ran short, the
// show says how often, and the recording has no more gaps than that; where the caller allows
// skips of fewer than `skip_below_samples`, no more of them than that either.
void expect_the_whole_cga_show(ShowUnderDriver& show, const std::string& label,
                               std::size_t skip_below_samples = 0) {
  ASSERT_EQ(show.run().process().wait(240s), 0) << show.run().standard_error();
  std::this_thread::sleep_for(300ms);  // the last samples reach the recorder
  const std::string errors = show.run().standard_error();
  const int said = shortfalls_said(errors);
  SkipAllowance skips_after_underruns;
  if (skip_below_samples > 0) {
    skips_after_underruns.skips = static_cast<std::size_t>(std::max(said, 0));
    skips_after_underruns.below_samples = skip_below_samples;
  }
  const auto match =
      match_with_gaps(show.server().sink_samples(),
                      headless_wav("cga", show.run().folder() / "show"), skips_after_underruns);
  std::string skipped;
  for (const std::size_t skip : match.skips_samples) skipped += " " + std::to_string(skip);
  ASSERT_GT(match.expected, 0u);
  EXPECT_EQ(match.matched, match.expected)
      << "of the headless samples; skips:" << skipped << "; " << errors;
  EXPECT_TRUE(match.silent_after) << "the sink played more than the show";
  EXPECT_LE(static_cast<int>(match.gaps), said) << "gaps in the recording, said: " << errors;
  EXPECT_LE(occurrences(errors, "ran short"), 1u) << errors;
  EXPECT_EQ(occurrences(errors, "stopped taking sound"), 0u) << errors;
  // What the report on the load asks for: how often, and how far ahead the sound was made.
  std::cout << label << ": " << said << " shortfalls, " << match.gaps << " gaps heard, "
            << match.skips_samples.size() << " skips (samples:" << skipped << "); "
            << (said > 0 ? errors : std::string("the lead stayed at a buffer and a half\n"));
}

// Beside a busy load on the same processors, the show's requests for a higher priority
// refused: at most the shortfalls before the lead has grown (each adds to it, up to its
// ceiling), none once it has. Here the output's thread answers the server up to ~45 ms late:
// what the lead has grown must reach the server's own buffer, or it runs short all along.
// After an underrun the test server's null sink rewinds what it had mixed ahead ("Requesting
// rewind due to end of underrun", "Have to rewind N bytes" in its debug log), and its monitor's
// recording then lacks a few of the show's samples: 8, 10, 12, 160, 58 and 142 after six
// underruns in one run (after 421 samples of silence at the first), every other sample there in
// order. The show lost none of them; the recorder did. So right after each underrun the show
// said, and no more often, the recording may pass over fewer samples than one buffer, which
// still fails a buffer lost or played twice; the silence of the underrun itself is a gap as
// ever.
TEST(LiveShow, TheWholeCgaShowThroughASoundServerIsTheHeadlessWav) {
  QUIB_NEEDS_FIXED_CLOCK();
  XServer x;
  LiveSetup setup;
  setup.fixed_clock = true;
  const std::string cpus = loaded_cpus();
  setup.cpus = cpus;
  setup.priority_refused = true;
  ShowUnderDriver show(x, kPulse, setup);
  const CpuLoad load(cpus);
  expect_the_whole_cga_show(show, "PulseAudio, loaded",
                            platform::AudioPacer::kRequestedBufferSamples);
  EXPECT_LE(shortfalls_said(show.run().standard_error()), platform::SoundLead::kSteps);
}

TEST(LiveShow, TheWholeCgaShowThroughPipeWireIsTheHeadlessWav) {
  QUIB_NEEDS_FIXED_CLOCK();
  XServer x;
  LiveSetup setup;
  setup.fixed_clock = true;
  ShowUnderDriver show(x, kPulse, setup, false, ServerKind::pipewire);
  expect_the_whole_cga_show(show, "PipeWire");
}

// A sound server killed mid-show is a lost device: one line says so, and the show goes on
// silent at its pace, its title's time going on, until it is told to end.
TEST(LiveShow, AKilledSoundServerLeavesTheShowGoingOnSilent) {
  XServer x;
  ShowUnderDriver show(x, kPulse);
  XClient client(x.display());
  const auto window = client.find_window("QUIBCGAH", 10s);
  ASSERT_TRUE(window);
  std::this_thread::sleep_for(1500ms);
  show.server().daemon().send(SIGKILL);
  const std::string said = show.run().wait_for_error_text("goes on silent", 3s);
  ASSERT_NE(said.find("QUIBCGAH: the sound server has gone; the show goes on silent"),
            std::string::npos)
      << said;
  const std::string before = client.title(*window);
  std::this_thread::sleep_for(2500ms);
  const std::string after = client.title(*window);
  EXPECT_NE(before, after) << "the show's time goes on";
  end_promptly(show, client, *window, Ending::sigterm);
  const std::string errors = show.run().standard_error();
  EXPECT_EQ(occurrences(errors, "goes on silent"), 1u) << errors;
  EXPECT_EQ(occurrences(errors, "stopped taking sound"), 0u) << errors;
  EXPECT_EQ(occurrences(errors, "ran short"), 0u) << errors;
}

// Stopped by its user (Ctrl+Z) for three seconds and then continued, the show goes on where it
// was: neither a stall nor a shortfall to report.
class StoppedShow : public ::testing::TestWithParam<ServerKind> {};

TEST_P(StoppedShow, GoesOnWithoutAStallOrAShortfall) {
  XServer x;
  ShowUnderDriver show(x, kPulse, {}, false, GetParam());
  XClient client(x.display());
  const auto window = client.find_window("QUIBCGAH", 10s);
  ASSERT_TRUE(window);
  std::this_thread::sleep_for(1500ms);
  show.run().process().send(SIGSTOP);
  std::this_thread::sleep_for(3s);
  show.run().process().send(SIGCONT);
  std::this_thread::sleep_for(2s);
  ASSERT_FALSE(show.run().process().wait(0ms)) << show.run().standard_error();
  end_promptly(show, client, *window, Ending::sigterm);
  const std::string errors = show.run().standard_error();
  EXPECT_EQ(occurrences(errors, "stopped taking sound"), 0u) << errors;
  EXPECT_EQ(occurrences(errors, "ran short"), 0u) << errors;
}

// A PipeWire server's PulseAudio side held up for a moment plays silence for want of the
// show's sound: the show counts it and says so, and the sound goes on with nothing lost.
TEST(LiveShowThroughPipeWire, AnUnderrunIsCountedAndSaidAndTheEndIsPrompt) {
  QUIB_NEEDS_FIXED_CLOCK();
  XServer x;
  LiveSetup setup;
  setup.fixed_clock = true;
  ShowUnderDriver show(x, kPulse, setup, false, ServerKind::pipewire);
  XClient client(x.display());
  const auto window = client.find_window("QUIBCGAH", 10s);
  ASSERT_TRUE(window);
  std::this_thread::sleep_for(2s);
  show.server().daemon().send(SIGSTOP);
  std::this_thread::sleep_for(100ms);
  show.server().daemon().send(SIGCONT);
  std::this_thread::sleep_for(1500ms);
  end_promptly(show, client, *window, Ending::sigterm);
  std::this_thread::sleep_for(300ms);
  const std::string errors = show.run().standard_error();
  const int said = shortfalls_said(errors);
  EXPECT_GE(said, 1) << errors;
  EXPECT_EQ(occurrences(errors, "stopped taking sound"), 0u) << errors;
  const auto match = match_with_gaps(show.server().sink_samples(),
                                     headless_wav("cga", show.run().folder() / "show"));
  EXPECT_GT(match.matched, 48000u * 3) << "three seconds of the show heard in order";
  EXPECT_GE(match.gaps, 1u);
  EXPECT_LE(static_cast<int>(match.gaps), said) << errors;
}

INSTANTIATE_TEST_SUITE_P(Servers, StoppedShow,
                         ::testing::Values(ServerKind::pulseaudio, ServerKind::pipewire),
                         [](const ::testing::TestParamInfo<ServerKind>& info) {
                           return info.param == ServerKind::pipewire ? std::string("PipeWire")
                                                                     : std::string("PulseAudio");
                         });

}  // namespace
}  // namespace quib::test
