#include "pulse_server.h"

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace quib::test {

namespace {

constexpr const char* kSink = "quib_test_sink";

std::map<std::string, std::string> base_environment() {
  const char* path = std::getenv("PATH");
  return {{"PATH", path != nullptr ? path : "/usr/bin:/bin"}};
}

}  // namespace

PulseServer::PulseServer() {
  // A short path of its own: the socket's name must fit in a Unix socket address, and two test
  // programs running at once must never share one. Not a TempFolder, which goes whatever
  // happened: a failed test's folder is left to look at.
  std::string pattern = (std::filesystem::temp_directory_path() / "quib-pa-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot make the server's folder");
  folder_ = pattern;
  const auto runtime = folder_ / "runtime";
  std::filesystem::create_directories(runtime / "pulse");
  std::filesystem::create_directories(folder_ / "home");
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  const auto socket = folder_ / "native";
  address_ = "unix:" + socket.string();

  // Only what the test needs: no hardware, no D-Bus, no session integration. The sink takes
  // the show's own format, so that nothing is resampled or converted on the way.
  std::ofstream(folder_ / "server.pa")
      << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket.string()
      << "\n"
      << "load-module module-null-sink sink_name=" << kSink
      << " format=s16le rate=48000 channels=1 channel_map=mono\n"
      << "set-default-sink " << kSink << "\n";

  Launch launch;
  launch.argv = {"pulseaudio", "--daemonize=no", "-n", "-F", (folder_ / "server.pa").string(),
                 "--exit-idle-time=-1", "--use-pid-file=no", "--disallow-module-loading=no",
                 "--log-target=stderr", "--system=no",
                 // As a desktop's server runs, where the system allows it: a busy machine must
                 // not hold up its sink.
                 "--realtime=yes", "--high-priority=yes"};
  launch.environment = base_environment();
  launch.environment["HOME"] = (folder_ / "home").string();
  launch.environment["XDG_RUNTIME_DIR"] = runtime.string();
  launch.environment["PULSE_RUNTIME_PATH"] = (runtime / "pulse").string();
  launch.environment["PULSE_STATE_PATH"] = (folder_ / "state").string();
  launch.environment["XDG_CONFIG_HOME"] = (folder_ / "config").string();
  launch.stderr_path = folder_ / "server.log";
  daemon_ = std::make_unique<Process>(launch);

  // Ready once a client gets its answer.
  for (int tries = 0; tries < 100; ++tries) {
    Launch ask;
    ask.argv = {"pactl", "-s", address_, "info"};
    ask.environment = client_environment();
    Process info(ask);
    if (info.wait(5s) == 0) {
      Launch record;
      record.argv = {"parec",
                     "-s",
                     address_,
                     "-d",
                     std::string(kSink) + ".monitor",
                     "--raw",
                     "--format=s16le",
                     "--rate=48000",
                     "--channels=1",
                     "--latency-msec=20",
                     (folder_ / "sink.raw").string()};
      record.environment = client_environment();
      recorder_ = std::make_unique<Process>(record);
      wait_for_recorder();
      return;
    }
    if (daemon_->wait(0ms)) break;
    std::this_thread::sleep_for(50ms);
  }
  throw std::runtime_error("the PulseAudio server did not start: " +
                           read_text(folder_ / "server.log"));
}

void PulseServer::wait_for_recorder() const {
  // Until the recorder's stream is there, the sink keeps its long idle latency.
  const auto listed = folder_ / "source-outputs.txt";
  for (int tries = 0; tries < 100; ++tries) {
    Launch ask;
    ask.argv = {"pactl", "-s", address_, "list", "short", "source-outputs"};
    ask.environment = client_environment();
    ask.stdout_path = listed;
    Process list(ask);
    if (list.wait(5s) == 0 && !read_text(listed).empty()) {
      wait_for_short_blocks();
      return;
    }
    std::this_thread::sleep_for(20ms);
  }
  throw std::runtime_error("the sink's recorder did not start");
}

void PulseServer::wait_for_short_blocks() const {
  // The sink takes the recorder's short latency only once the long block that it began while
  // idle has been played, up to two seconds later; a stream started before then waits for the
  // sink as long. Short blocks show as the recording growing twice in quick succession.
  const auto recording = folder_ / "sink.raw";
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  std::error_code ignored;
  std::uintmax_t size = 0;
  std::optional<std::chrono::steady_clock::time_point> grew;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::uintmax_t now_size = std::filesystem::file_size(recording, ignored);
    if (now_size != static_cast<std::uintmax_t>(-1) && now_size > size) {
      const auto now = std::chrono::steady_clock::now();
      if (grew && now - *grew < 100ms) return;
      size = now_size;
      grew = now;
    }
    std::this_thread::sleep_for(5ms);
  }
  throw std::runtime_error("the sink did not take the recorder's latency");
}

PulseServer::~PulseServer() {
  recorder_.reset();
  daemon_->send(SIGCONT);  // a test may have left it stopped
  daemon_->send(SIGTERM);
  daemon_->wait(5s);
  daemon_.reset();
  // What a failed test heard, and the server's log, are left to look at.
  if (::testing::Test::HasFailure()) return;
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::map<std::string, std::string> PulseServer::client_environment() const {
  auto environment = base_environment();
  environment["PULSE_SERVER"] = address_;
  environment["PULSE_RUNTIME_PATH"] = (folder_ / "runtime" / "pulse").string();
  environment["PULSE_COOKIE"] = (folder_ / "cookie").string();
  environment["HOME"] = (folder_ / "home").string();
  return environment;
}

std::vector<std::int16_t> PulseServer::sink_samples() const {
  return read_raw_samples(folder_ / "sink.raw");
}

bool PulseServer::wait_for_sink_samples(std::size_t count,
                                        std::chrono::milliseconds timeout) const {
  return wait_for_size(folder_ / "sink.raw", 2 * count, timeout);
}

}  // namespace quib::test
