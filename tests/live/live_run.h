#pragma once
// One run of a live program under a private X server (or another display of the test's own),
// with SDL's disk audio driver standing for the sound device, and the headless run it must
// match.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "machine/host.h"
#include "tests/support/sanitizers.h"
#include "x_session.h"

namespace quib::test {

// The moment that faketime holds the wall clock at, and the same as quib-render's --clock.
inline constexpr const char* kFakeWallClock = "2024-05-17 12:34:56";
inline constexpr const char* kRenderClock = "12:34:56.00";
inline constexpr std::int64_t kClockHundredths = (12 * 3600 + 34 * 60 + 56) * 100;

// libfaketime cannot be preloaded into a program built with AddressSanitizer (the sanitizer's
// start-up reads the clock before libfaketime is ready, and libfaketime then frees memory
// twice): under the sanitizers, the tests that need a fixed start time are skipped.
#ifdef QUIB_ADDRESS_SANITIZER
#define QUIB_NEEDS_FIXED_CLOCK() GTEST_SKIP() << "libfaketime does not run in a sanitized program"
#else
#define QUIB_NEEDS_FIXED_CLOCK() static_cast<void>(0)
#endif

// How much longer a sanitized program takes to start and to get going, on a machine that runs
// the whole sanitized test suite at once: the waits that stand for "early in the start-up" or
// "well into the show" stretch by this.
#ifdef QUIB_ADDRESS_SANITIZER
inline constexpr int kStartUpSlowdown = 3;
#else
inline constexpr int kStartUpSlowdown = 1;
#endif

struct LiveSetup {
  std::string program = "QUIBCGAH";
  bool with_picture = true;  // the show's folder holds its picture
  bool fixed_clock = false;  // started under faketime at kFakeWallClock
  // SDL's disk driver sleeps this long per device buffer of 10.7 ms: 7 ms plays about 1.5 times
  // as fast as a sound card; 0 as fast as it can (the sound then runs short, and the pace is
  // lost). Unset, it keeps a sound card's pace.
  std::optional<int> disk_delay_ms;
  bool keep_sound = false;  // the disk driver writes a file (else /dev/null)
  std::string audio_driver = "disk";
  bool stdout_to_file = false;
  // Standard output and error closed, standard input an empty file (so nothing waits for a key).
  bool output_streams_closed = false;
  std::optional<std::string> display;  // another X display than the test's own X server
  // SDL's renderer asked for by name (SDL_RENDER_DRIVER); unset, the program chooses.
  std::optional<std::string> render_driver;
  // More of the program's environment (a sound server's address, for one).
  std::map<std::string, std::string> environment;
  // A limit on the size of the files it writes, as `ulimit -f` sets it, in blocks of 512 bytes.
  std::optional<int> file_size_limit_blocks;
  // The processors it may run on (as taskset takes them); unset, any.
  std::optional<std::string> cpus;
  // The program's requests for a higher priority refused, as on a computer that grants them
  // to nobody (no real-time service, no limits set for it): its threads then take their turns
  // with a load beside them. A test run as root would otherwise have every request granted,
  // and the load would never be felt.
  bool priority_refused = false;
};

// A busy machine: two processes that spin at the ordinary priority on the given processors,
// for the life of the object.
class CpuLoad {
 public:
  explicit CpuLoad(const std::string& cpus);
  ~CpuLoad();
  CpuLoad(const CpuLoad&) = delete;
  CpuLoad& operator=(const CpuLoad&) = delete;

 private:
  std::unique_ptr<Process> stress_;
};
// The processors the loaded tests share with their load: the first two this test may run on
// (so that a run confined to two cores keeps its load there too), as a list for taskset.
std::string loaded_cpus();

class LiveRun {
 public:
  LiveRun(const XServer& x, const LiveSetup& setup);
  // On another display: `display` is what the program's environment needs to reach it (a
  // Wayland session's client environment, say).
  LiveRun(const std::map<std::string, std::string>& display, const LiveSetup& setup);
  ~LiveRun();  // removes the run's folder unless the test failed
  LiveRun(const LiveRun&) = delete;
  LiveRun& operator=(const LiveRun&) = delete;

  Process& process() { return *process_; }
  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path home() const { return folder_ / "home"; }
  const std::filesystem::path& audio_file() const { return audio_; }
  std::string standard_error() const { return read_text(stderr_); }
  std::string standard_output() const { return read_text(stdout_); }
  std::string wait_for_error_text(const std::string& text,
                                  std::chrono::milliseconds timeout) const {
    return wait_for_text(stderr_, text, timeout);
  }

 private:
  std::filesystem::path folder_;
  std::filesystem::path audio_;
  std::filesystem::path stderr_;
  std::filesystem::path stdout_;
  std::unique_ptr<Process> process_;
};

// The shows' pictures as the build draws them.
std::filesystem::path share_folder();
std::filesystem::path program_path(const std::string& name);

// quib-render's WAV of the same show in the same folder from kRenderClock.
std::vector<std::int16_t> headless_wav(const std::string& show,
                                       const std::filesystem::path& folder);

// The screen at the error report's key wait, from the headless back end with its input taken
// as the console's, so that the report asks for a key as the live one does.
machine::ScreenPicture headless_key_wait_screen(const std::string& show,
                                                const std::filesystem::path& folder);

// The share of the window's pixels that no 4:3 stretch of `screen` could show there: each
// must lie within the colours of the screen pixels around its place (a little more for
// rounding in the smoothing), and the bars beside the 4:3 area must be black.
double stretch_mismatch(const machine::ScreenPicture& screen, const machine::ScreenPicture& window);

// Empty when the WAV file's header accounts for every byte of it and it holds samples; else
// what is wrong with it.
std::string incomplete_wav(const std::filesystem::path& file);

// The samples from the first one that is not silent.
std::vector<std::int16_t> without_leading_silence(const std::vector<std::int16_t>& samples);

// The live sound against the headless, both from their first sound on: how far the live one
// is the headless one, sample for sample, but for runs of silence put in (the gaps), and
// whether only silence follows where the headless sound ends.
struct GappedMatch {
  std::size_t matched = 0;   // headless samples heard in order (or passed over where allowed)
  std::size_t expected = 0;  // headless samples in all
  std::size_t gaps = 0;      // runs of silence put in before a sound
  std::vector<std::size_t> skips_samples;  // headless samples passed over, each time allowed
  bool silent_after = false;
};
// Where a recording may pass over a few of the show's samples: at most `skips` times, each
// fewer than `below_samples`, and the sound heard after it goes on as the headless sound for
// `confirmed_samples` (or to its end). None by default: every sample must be heard.
struct SkipAllowance {
  std::size_t skips = 0;
  std::size_t below_samples = 0;
  std::size_t confirmed_samples = 1024;
};
GappedMatch match_with_gaps(const std::vector<std::int16_t>& live,
                            const std::vector<std::int16_t>& headless,
                            SkipAllowance allowance = {});

// N from the line "the sound ran short N times", else 0.
int shortfalls_said(const std::string& standard_error);
// How often `text` occurs in `in`.
std::size_t occurrences(const std::string& in, const std::string& text);

// The window's title once it holds `text` (within `timeout`), or as it is by then.
std::string wait_for_title(XClient& client, unsigned long window, const std::string& text,
                           std::chrono::milliseconds timeout);
// The time into the show that a title tells (its first M:SS), in seconds; none without one.
std::optional<int> title_seconds(const std::string& title);
// Waits until the window's title tells at least `seconds` into the show; whether it does.
bool wait_for_show_time(XClient& client, unsigned long window, int seconds,
                        std::chrono::milliseconds timeout = kGetsThereWithin);
// The exit status, once the program has ended (within 10 s); `took` is how long that was from
// now.
std::optional<int> wait_for_end(Process& process, std::chrono::milliseconds& took);
// The name of a drawing test's case: SDL's renderer named by SDL_RENDER_DRIVER, or none (the
// window's own stretch).
std::string drawing_name(const ::testing::TestParamInfo<std::optional<std::string>>& info);

}  // namespace quib::test
