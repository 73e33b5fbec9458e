/*
 * Starts a program in a folder of its own, on a display of the test's choosing, and judges its
 * sound, screen and window title against a headless run of the same show. A run is set up entirely
 * in the constructor, which turns the settings into an environment and a chain of wrapper
 * commands, and its files stay until the destructor. Reference sound comes from a separate
 * quib-render process, the reference screen from a machine run inside the test. The comparisons
 * are plain functions over samples and pixels, and the waiting helpers poll the title or the
 * process against a deadline.
 */
#include "live_run.h"

#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "machine/machine.h"
#include "machine/operations.h"
#include "machine/program.h"
#include "platform/headless/headless_host.h"
#include "platform/live/screen_geometry.h"
#include "show/shows.h"

namespace quib::test {

namespace {

// The same name serves as the file in the share folder and as the copy in the show's folder, so it
// must be the one the show opens. Every program but QUIB_FIN gets "snor".
std::string picture_of(const std::string& program) {
  return program == "QUIB_FIN" ? "raw.raw" : "snor";
}

// The headless back end, but with its standard input the console's: the report then waits
// for a key, and the screen at that moment is kept.
class KeyWaitHost : public platform::HeadlessHost {
 public:
  using HeadlessHost::HeadlessHost;
  bool stdin_redirected() const override { return false; }
  // Returns at once, so the script runs on to its end after the report. A second wait would
  // overwrite the first one's picture; an unset value tells the caller that no wait came.
  void wait_for_key() override { at_key_wait = screen()->picture(); }
  std::optional<machine::ScreenPicture> at_key_wait;
};

// Reads from the highest byte down: 24 08 00 00 (hex) gives 0x0824, or 2084. The cast to unsigned
// char keeps a byte of 0x80 or more from being sign-extended over the bytes already gathered. The
// caller makes sure that four bytes exist at `at`.
std::uint32_t little_endian(const std::vector<char>& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 4; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

}  // namespace

std::string incomplete_wav(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  // The length test comes first: it makes the four-byte compare, the size field at 4 and the
  // subtraction of 8 below valid.
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0) return "no RIFF header";
  // A RIFF size leaves out its own eight bytes of tag and size, so a file of 1044 bytes must say
  // 1036. A header written before the samples and not updated afterwards is caught here or at the
  // data chunk.
  if (little_endian(bytes, 4) != bytes.size() - 8) return "the RIFF size is not the file's";
  // Chunks start after the 12 bytes of RIFF, size and form type. Each has a tag and a size of four
  // bytes each, so the loop goes on only while a whole chunk header is left.
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::uint32_t size = little_endian(bytes, at + 4);
    if (std::memcmp(&bytes[at], "data", 4) == 0) {
      // The data chunk must reach exactly to the end of the file, so a chunk written after it is
      // reported as a wrong size too.
      const std::size_t after = bytes.size() - at - 8;
      if (size != after)
        return "the data size is " + std::to_string(size) + " with " + std::to_string(after) +
               " bytes after it";
      return size > 0 ? "" : "no samples";
    }
    at += 8 + size;
  }
  return "no data chunk";
}

std::filesystem::path share_folder() { return std::filesystem::path(QUIB_BINARY_DIR) / "share"; }

std::filesystem::path program_path(const std::string& name) {
  return std::filesystem::path(QUIB_BINARY_DIR) / "bin" / name;
}

// A display named in the setup takes precedence over the X server's own. The other constructor
// does all the work with the resulting two variables.
LiveRun::LiveRun(const XServer& x, const LiveSetup& setup)
    : LiveRun({{"DISPLAY", setup.display.value_or(x.display())}, {"SDL_VIDEODRIVER", "x11"}},
              setup) {}

// The order of the steps counts. Environment entries written later replace earlier ones, and the
// command line grows from the outermost wrapper to the program, which must come last.
LiveRun::LiveRun(const std::map<std::string, std::string>& display, const LiveSetup& setup) {
  folder_ = fresh_folder(setup.program);
  const std::filesystem::path show_folder = folder_ / "show";
  const std::filesystem::path home = folder_ / "home";
  std::filesystem::create_directories(show_folder);
  std::filesystem::create_directories(home);
  if (setup.with_picture)
    std::filesystem::copy_file(share_folder() / picture_of(setup.program),
                               show_folder / picture_of(setup.program));
  audio_ = folder_ / "sound.raw";
  stderr_ = folder_ / "stderr.txt";
  stdout_ = folder_ / "stdout.txt";

  Launch launch;
  launch.directory = show_folder;
  launch.stderr_path = stderr_;
  if (setup.stdout_to_file) launch.stdout_path = stdout_;
  // These paths replace the ones set above, so this setting wins over stdout_to_file.
  if (setup.output_streams_closed) {
    launch.stdin_path = folder_ / "stdin.txt";
    // The temporary stream creates the empty file and closes it at the end of the statement, so it
    // exists before the program is started with it as its input.
    std::ofstream(launch.stdin_path).flush();
    launch.stdout_path.clear();
    launch.stderr_path.clear();
  }
  const char* path = std::getenv("PATH");
  launch.environment = {
      {"PATH", path != nullptr ? path : "/usr/bin:/bin"},
      {"HOME", home.string()},
      {"TZ", "UTC"},
      {"SDL_AUDIODRIVER", setup.audio_driver},
      {"SDL_DISKAUDIOFILE", setup.keep_sound ? audio_.string() : "/dev/null"},
      // The display has no graphics card: Mesa draws on the processor, and a few threads for
      // it leave the others to the show's simulation.
      {"LP_NUM_THREADS", "2"},
  };
  if (setup.render_driver) launch.environment["SDL_RENDER_DRIVER"] = *setup.render_driver;
  if (setup.disk_delay_ms)
    launch.environment["SDL_DISKAUDIODELAY"] = std::to_string(*setup.disk_delay_ms);
  if (setup.fixed_clock) {
    // libfaketime in the program itself, so that the program starts at once; only the wall
    // clock is held: the monotonic clock that paces the show runs on.
    launch.environment["LD_PRELOAD"] = QUIB_LIBFAKETIME;
    launch.environment["FAKETIME"] = kFakeWallClock;
    launch.environment["FAKETIME_DONT_FAKE_MONOTONIC"] = "1";
  }
  // A sanitizer build's settings reach the program too.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "ASAN_SYMBOLIZER_PATH"})
    if (const char* value = std::getenv(name)) launch.environment[name] = value;
  for (const auto& [name, value] : display) launch.environment[name] = value;
  // Applied after the defaults and the display, so a test can replace any of them. Only the bus
  // address for refused priorities is set later.
  for (const auto& [name, value] : setup.environment) launch.environment[name] = value;
  // This assigns the command line where the wrappers below append to it, so it has to stay first.
  // The shell takes the words that follow its script as $0 and $@: with cpus "0,1", $0 is taskset
  // and $@ is -c, 0,1 and the program's path. The limit is inherited through exec.
  if (setup.file_size_limit_blocks)
    launch.argv = {
        "/bin/sh", "-c",
        "ulimit -f " + std::to_string(*setup.file_size_limit_blocks) + " && exec \"$0\" \"$@\""};
  if (setup.priority_refused) {
    // No limit that lets it raise its priority, no system bus to reach a real-time service
    // through, and, for root, no capability that passes over the limits.
    launch.environment["DBUS_SYSTEM_BUS_ADDRESS"] =
        "unix:path=" + (folder_ / "no-system-bus").string();
    for (const char* word : {"prlimit", "--nice=0", "--rtprio=0", "--"})
      launch.argv.emplace_back(word);
    // Taking the capability out of the bounding set means that root does not regain it when the
    // next command is executed. An ordinary user has no need of this step, and setpriv could not
    // change the bounding set for one.
    if (::geteuid() == 0) {
      for (const char* word : {"setpriv", "--bounding-set=-sys_nice", "--inh-caps=-sys_nice", "--"})
        launch.argv.emplace_back(word);
    }
  }
  if (setup.cpus) {
    for (const char* word : {"taskset", "-c"}) launch.argv.emplace_back(word);
    launch.argv.push_back(*setup.cpus);
  }
  // The shell's exec, prlimit, setpriv and taskset each replace themselves with the command after
  // them, so signals and the exit status belong to the program itself and not to a wrapper.
  launch.argv.push_back(program_path(setup.program).string());
  process_ = std::make_unique<Process>(launch);
}

LiveRun::~LiveRun() {
  // Members are destroyed only after this body, so without the explicit reset the folder would be
  // removed while the process object still existed.
  process_.reset();
  if (!::testing::Test::HasFailure()) std::filesystem::remove_all(folder_);
}

std::vector<std::int16_t> headless_wav(const std::string& show,
                                       const std::filesystem::path& folder) {
  // Declared before the process, so it is destroyed after it; the samples are read into the return
  // value before the folder goes.
  const TempFolder render_folder;
  const std::filesystem::path wav = render_folder / "sound.wav";
  Launch launch;
  launch.argv = {program_path("quib-render").string(),
                 show,
                 "--dir",
                 folder.string(),
                 "--clock",
                 kRenderClock,
                 "--wav",
                 wav.string(),
                 "-q"};
  launch.stderr_path = wav.parent_path() / "stderr.txt";
  const char* path = std::getenv("PATH");
  launch.environment = {{"PATH", path != nullptr ? path : "/usr/bin:/bin"}, {"TZ", "UTC"}};
  Process render(launch);
  const auto status = render.wait(120s);
  // Status 3 is accepted as well as 0. Any other status, or none within the 120 seconds, throws,
  // so a test never compares against a failed render.
  if (!status || (*status != 0 && *status != 3)) throw std::runtime_error("quib-render failed");
  return read_wav(wav);
}

machine::ScreenPicture headless_key_wait_screen(const std::string& show,
                                                const std::filesystem::path& folder) {
  // `show` must be a name that find_show knows, since the result is used directly. The run happens
  // in the test's own process, with the clock at 12:34:56, which is 4529600 hundredths.
  const auto found = show::find_show(show);
  KeyWaitHost host(platform::HeadlessSettings{folder, machine::TimeOfDay{kClockHundredths}});
  machine::Machine m(host, found->build);
  machine::Operations ops(m);
  machine::run_program(ops, found->script);
  if (!host.at_key_wait) throw std::runtime_error("the show did not wait for a key");
  return *host.at_key_wait;
}

// Each window pixel is mapped back to the screen and checked against the range of the four pixels
// around that place. Both nearest-pixel and linear smoothing stay within that range, so the test
// does not depend on which one drew the window. The window must not be empty, as its area is the
// divisor.
double stretch_mismatch(const machine::ScreenPicture& screen,
                        const machine::ScreenPicture& window) {
  // Colour differences this small come from rounding in the smoothing.
  constexpr int kRounding = 3;
  const platform::PixelRect area = platform::four_by_three_area({window.width, window.height});
  auto value = [](const machine::ScreenPicture& p, int x, int y, int c) {
    return static_cast<int>(p.rgb[(static_cast<std::size_t>(y) * p.width + x) * 3 + c]);
  };
  std::size_t wrong = 0;
  for (int y = 0; y < window.height; ++y) {
    for (int x = 0; x < window.width; ++x) {
      const bool inside =
          x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
      if (!inside) {
        // The bars get no allowance for rounding: one channel above zero makes the pixel wrong.
        if (value(window, x, y, 0) + value(window, x, y, 1) + value(window, x, y, 2) != 0) ++wrong;
        continue;
      }
      // The place on the screen's pixel grid, and the screen pixels on either side of it.
      const double sx = (x - area.x + 0.5) * screen.width / area.width - 0.5;
      // The halves compare pixel centres. With 200 screen rows over 480, window row 0 maps to 0.5
      // * 200 / 480 - 0.5, about -0.29, and row 479 to about 199.29. The floor gives -1 and 199,
      // so the clamps below keep both rows of each pair on the screen.
      const double sy = (y - area.y + 0.5) * screen.height / area.height - 0.5;
      const int x0 = std::clamp(static_cast<int>(std::floor(sx)), 0, screen.width - 1);
      const int y0 = std::clamp(static_cast<int>(std::floor(sy)), 0, screen.height - 1);
      const int x1 = std::min(x0 + 1, screen.width - 1);
      const int y1 = std::min(y0 + 1, screen.height - 1);
      for (int c = 0; c < 3; ++c) {
        const int a = value(screen, x0, y0, c), b = value(screen, x1, y0, c);
        const int d = value(screen, x0, y1, c), e = value(screen, x1, y1, c);
        const int low = std::min({a, b, d, e}) - kRounding;
        const int high = std::max({a, b, d, e}) + kRounding;
        const int v = value(window, x, y, c);
        if (v < low || v > high) {
          ++wrong;
          // One channel out of range is enough; leaving the loop here counts the pixel once, so
          // the share cannot pass 1.
          break;
        }
      }
    }
  }
  return static_cast<double>(wrong) / (static_cast<double>(window.width) * window.height);
}

// Only exact zeros count as silence. A recording of nothing but zeros gives an empty vector.
std::vector<std::int16_t> without_leading_silence(const std::vector<std::int16_t>& samples) {
  const auto first =
      std::find_if(samples.begin(), samples.end(), [](std::int16_t s) { return s != 0; });
  return {first, samples.end()};
}

// With processors 2, 3 and 5 allowed the list is "2,3"; with one allowed it holds just that one.
// If the system does not tell, "0,1" is assumed.
std::string loaded_cpus() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return "0,1";
  std::string list;
  int taken = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    if (!list.empty()) list += ',';
    list += std::to_string(cpu);
    ++taken;
  }
  return list;
}

CpuLoad::CpuLoad(const std::string& cpus) {
  Launch launch;
  // The workers inherit the affinity that taskset sets, so both stay on the given processors.
  launch.argv = {"taskset", "-c", cpus, "stress-ng", "--cpu", "2", "--quiet"};
  const char* path = std::getenv("PATH");
  launch.environment = {{"PATH", path != nullptr ? path : "/usr/bin:/bin"}};
  stress_ = std::make_unique<Process>(launch);
}

CpuLoad::~CpuLoad() {
  // stress-ng ends its workers on SIGINT.
  stress_->send(SIGINT);
  // The kill is the fallback for a load that has not ended within five seconds, so that it does
  // not go on slowing later tests.
  if (!stress_->wait(5s)) stress_->send(SIGKILL);
}

namespace {

// The smallest number of headless samples, fewer than the allowance's bound, that the recording
// at `heard_at` passes over: the one after which it goes on as the headless sound for the
// allowance's confirmation (or to either's end). 0 when there is none.
std::size_t skip_at(const std::vector<std::int16_t>& heard, std::size_t heard_at,
                    const std::vector<std::int16_t>& expected, std::size_t expected_at,
                    const SkipAllowance& allowance) {
  for (std::size_t skip = 1; skip < allowance.below_samples; ++skip) {
    const std::size_t from = expected_at + skip;
    // At least one expected sample must remain to confirm the skip, so the end of the show cannot
    // itself be skipped.
    if (from >= expected.size()) return 0;
    // The caller's loop keeps heard_at inside the recording, so the length is at least 1 unless
    // the allowance asks for no confirmation. Near either end fewer samples confirm the skip.
    const std::size_t length =
        std::min({allowance.confirmed_samples, expected.size() - from, heard.size() - heard_at});
    if (std::equal(heard.begin() + static_cast<std::ptrdiff_t>(heard_at),
                   heard.begin() + static_cast<std::ptrdiff_t>(heard_at + length),
                   expected.begin() + static_cast<std::ptrdiff_t>(from)))
      return skip;
  }
  return 0;
}

}  // namespace

// Walks both sounds with one index each: `at` in the recording and `matched` in the headless
// sound. Expected 5 7 9 against heard 5 0 0 7 9 0 gives matched 3, one gap and silent_after true.
// Two silent sounds give matched and expected 0, with silent_after true.
GappedMatch match_with_gaps(const std::vector<std::int16_t>& live,
                            const std::vector<std::int16_t>& headless, SkipAllowance allowance) {
  const auto heard = without_leading_silence(live);
  const auto expected = without_leading_silence(headless);
  GappedMatch m;
  m.expected = expected.size();
  std::size_t at = 0;
  while (m.matched < expected.size() && at < heard.size()) {
    // Tested before the silence case, so zeros that belong to the show count as matched samples.
    // Only a zero where a nonzero sample is due opens a gap.
    if (heard[at] == expected[m.matched]) {
      ++at;
      ++m.matched;
    } else if (heard[at] == 0) {
      // Silence where sound is due: a gap, after which the sound goes on where it stopped.
      while (at < heard.size() && heard[at] == 0) ++at;
      // Silence that runs to the end of the recording is no gap, as no sound follows it; the sound
      // simply stopped early, and matched stays below expected.
      if (at < heard.size()) ++m.gaps;
    } else if (m.skips_samples.size() < allowance.skips) {
      const std::size_t skip = skip_at(heard, at, expected, m.matched, allowance);
      if (skip == 0) break;
      m.skips_samples.push_back(skip);
      // Only the headless index moves. With expected 1 2 3 4 5, heard 1 2 5 and skips below 4
      // allowed, the 5 meets the 3, a skip of 2 is found, and the next turn matches that same 5.
      m.matched += skip;
    } else {
      break;
    }
  }
  m.silent_after = m.matched == expected.size() &&
                   std::all_of(heard.begin() + static_cast<std::ptrdiff_t>(at), heard.end(),
                               [](std::int16_t s) { return s == 0; });
  return m;
}

int shortfalls_said(const std::string& standard_error) {
  const std::string marker = "the sound ran short ";
  const auto at = standard_error.find(marker);
  if (at == std::string::npos) return 0;
  // The marker ends in a space, so the number starts right after it: "ran short 12 times" gives
  // 12. Only the first such line is read.
  return std::atoi(standard_error.c_str() + at + marker.size());
}

std::size_t occurrences(const std::string& in, const std::string& text) {
  std::size_t count = 0;
  // The search resumes one character on, so overlapping finds count: "aa" occurs twice in "aaa".
  for (auto at = in.find(text); at != std::string::npos; at = in.find(text, at + 1)) ++count;
  return count;
}

// The title is read once even with a timeout of zero. The result may lack the text after a
// timeout, so the caller has to check it.
std::string wait_for_title(XClient& client, unsigned long window, const std::string& text,
                           std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  std::string title = client.title(window);
  while (title.find(text) == std::string::npos && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(10ms);
    title = client.title(window);
  }
  return title;
}

std::optional<int> title_seconds(const std::string& title) {
  static const std::regex kTime(R"((\d+):(\d\d))");
  std::smatch match;
  if (!std::regex_search(title, match, kTime)) return std::nullopt;
  // "1:05" gives 65. The expression wants two digits after the colon, so "1:5" is no time.
  return std::stoi(match[1]) * 60 + std::stoi(match[2]);
}

bool wait_for_show_time(XClient& client, unsigned long window, int seconds,
                        std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // A title without a time counts as -1, so even a wait for second 0 needs a time to appear. At
    // least, not equal, because polling may miss a given second.
    if (title_seconds(client.title(window)).value_or(-1) >= seconds) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(10ms);
  }
}

std::optional<int> wait_for_end(Process& process, std::chrono::milliseconds& took) {
  const auto from = std::chrono::steady_clock::now();
  const auto status = process.wait(10s);
  // Measured whether or not the program ended, so after a timeout it is about ten seconds and the
  // status is empty.
  took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               from);
  return status;
}

// Googletest wants names unique within a suite, and every named renderer gets the same one here,
// so a suite can hold one named renderer beside the unset case.
std::string drawing_name(const ::testing::TestParamInfo<std::optional<std::string>>& info) {
  return info.param ? std::string("ThroughOpenGl") : std::string("OwnStretch");
}

}  // namespace quib::test
