#include "pipewire_server.h"

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace quib::test {

namespace {

constexpr const char* kSink = "quib_test_sink";

// Until `ready` holds, within `timeout`; false if it never did.
template <class Ready>
bool wait_until(Ready ready, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

}  // namespace

PipeWireServer::PipeWireServer() {
  // The folder, a fresh one of its own, has a short path: the sockets' names must fit in a Unix
  // socket address.
  runtime_ = folder_ / "run";
  std::filesystem::create_directories(runtime_);
  std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
  std::filesystem::create_directories(folder_ / "home");
  const auto drop_ins = folder_ / "config" / "pipewire" / "pipewire.conf.d";
  std::filesystem::create_directories(drop_ins);
  // Beside the server's usual objects, the test's sink: the show's rate and one channel, so
  // that only the sample format is converted on the way (16-bit to float and back, exactly).
  std::ofstream(drop_ins / "quib-sink.conf") << "context.objects = [\n"
                                             << "  { factory = adapter\n"
                                             << "    args = {\n"
                                             << "      factory.name = support.null-audio-sink\n"
                                             << "      node.name = " << kSink << "\n"
                                             << "      media.class = Audio/Sink\n"
                                             << "      audio.position = [ MONO ]\n"
                                             << "      audio.rate = 48000\n"
                                             << "      priority.session = 2000\n"
                                             << "      priority.driver = 2000\n"
                                             << "      object.linger = true\n"
                                             << "    }\n"
                                             << "  }\n"
                                             << "]\n";

  const auto bus = runtime_ / "bus";
  bus_ = start("dbus", {"dbus-daemon", "--session", "--address=unix:path=" + bus.string(),
                        "--nofork", "--nopidfile"});
  if (!wait_until([&] { return std::filesystem::exists(bus); }, 10s))
    throw std::runtime_error("the session bus did not start: " + read_text(folder_ / "dbus.log"));
  pipewire_ = start("pipewire", {"pipewire"});
  if (!wait_until([&] { return std::filesystem::exists(runtime_ / "pipewire-0"); }, 10s))
    throw std::runtime_error("pipewire did not start: " + read_text(folder_ / "pipewire.log"));
  session_manager_ = start("wireplumber", {"wireplumber"});
  pulse_ = start("pipewire-pulse", {"pipewire-pulse"});
  wait_for_default_sink();
  // The sink's monitor, recorded as a desktop's sound card would be played.
  recorder_ =
      start("pw-record", {"pw-record", "--target", kSink, "-P", "{ stream.capture.sink = true }",
                          "--rate", "48000", "--channels", "1", "--channel-map", "mono", "--format",
                          "s16", (folder_ / "sink.wav").string()});
  wait_for_recording();
}

std::unique_ptr<Process> PipeWireServer::start(const std::string& name,
                                               std::vector<std::string> argv) const {
  Launch launch;
  launch.argv = std::move(argv);
  launch.environment = server_environment();
  launch.directory = folder_.path();
  launch.stderr_path = folder_ / (name + ".log");
  return std::make_unique<Process>(launch);
}

std::map<std::string, std::string> PipeWireServer::server_environment() const {
  const char* path = std::getenv("PATH");
  return {{"PATH", path != nullptr ? path : "/usr/bin:/bin"},
          {"HOME", (folder_ / "home").string()},
          {"XDG_RUNTIME_DIR", runtime_.string()},
          {"PIPEWIRE_RUNTIME_DIR", runtime_.string()},
          {"XDG_CONFIG_HOME", (folder_ / "config").string()},
          {"XDG_STATE_HOME", (folder_ / "state").string()},
          {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (runtime_ / "bus").string()}};
}

void PipeWireServer::wait_for_default_sink() const {
  // Ready once a PulseAudio client is answered and the session manager has made the test's
  // sink the default.
  const auto answer = folder_ / "default-sink.txt";
  const bool ready = wait_until(
      [&] {
        Launch ask;
        ask.argv = {"pactl", "get-default-sink"};
        ask.environment = client_environment();
        ask.stdout_path = answer;
        Process pactl(ask);
        return pactl.wait(5s) == 0 && read_text(answer).find(kSink) != std::string::npos;
      },
      20s);
  if (!ready)
    throw std::runtime_error(
        "the PipeWire server did not start: " + read_text(folder_ / "pipewire.log") +
        read_text(folder_ / "wireplumber.log") + read_text(folder_ / "pipewire-pulse.log"));
}

void PipeWireServer::wait_for_recording() const {
  // Once linked, the sink runs and the recording grows, silent until a client plays.
  const auto recording = folder_ / "sink.wav";
  std::error_code ignored;
  const bool growing = wait_until(
      [&] {
        const auto size = std::filesystem::file_size(recording, ignored);
        return size != static_cast<std::uintmax_t>(-1) && size > 4800;
      },
      10s);
  if (!growing)
    throw std::runtime_error("the sink's recorder did not start: " +
                             read_text(folder_ / "pw-record.log"));
}

PipeWireServer::~PipeWireServer() {
  // A test may have left any of them stopped.
  for (auto* process : {&recorder_, &pulse_, &session_manager_, &pipewire_, &bus_}) {
    if (!*process) continue;
    (*process)->send(SIGCONT);
    (*process)->send(SIGTERM);
    (*process)->wait(5s);
    process->reset();
  }
}

std::map<std::string, std::string> PipeWireServer::client_environment() const {
  const char* path = std::getenv("PATH");
  return {{"PATH", path != nullptr ? path : "/usr/bin:/bin"},
          {"PULSE_SERVER", "unix:" + (runtime_ / "pulse" / "native").string()},
          {"PULSE_COOKIE", (folder_ / "cookie").string()},
          {"HOME", (folder_ / "home").string()}};
}

std::vector<std::int16_t> PipeWireServer::sink_samples() const {
  // The recording's header tells its sizes only once it is closed: the samples are whatever
  // follows the data chunk's header so far.
  std::ifstream in(folder_ / "sink.wav", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto data = bytes.find("data");
  if (data == std::string::npos) return {};
  const std::size_t from = data + 8;
  std::vector<std::int16_t> samples((bytes.size() - std::min(from, bytes.size())) / 2);
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data() + from, samples.size() * 2);
  return samples;
}

}  // namespace quib::test
