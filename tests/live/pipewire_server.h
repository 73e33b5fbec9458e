#pragma once
// A PipeWire sound server of the test's own, as today's desktops run one: pipewire with
// wireplumber as its session manager and pipewire-pulse serving PulseAudio clients, in a fresh
// runtime folder with a session D-Bus of its own, and one mono null sink of the show's rate as
// the default. Started by the constructor and stopped by the destructor; programs reach it
// through PULSE_SERVER. From its start pw-record records what the sink plays (parec through
// pipewire-pulse would add dropouts of its own).
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sound_server.h"
#include "x_session.h"

namespace quib::test {

class PipeWireServer : public SoundServer {
 public:
  PipeWireServer();
  ~PipeWireServer() override;
  PipeWireServer(const PipeWireServer&) = delete;
  PipeWireServer& operator=(const PipeWireServer&) = delete;

  std::map<std::string, std::string> client_environment() const override;
  // pipewire-pulse, which a PulseAudio client talks to.
  Process& daemon() override { return *pulse_; }
  std::vector<std::int16_t> sink_samples() const override;

 private:
  // The environment of the server's own processes.
  std::map<std::string, std::string> server_environment() const;
  std::unique_ptr<Process> start(const std::string& name, std::vector<std::string> argv) const;
  void wait_for_default_sink() const;
  void wait_for_recording() const;

  TempFolder folder_;  // removed after the processes have ended
  std::filesystem::path runtime_;
  std::unique_ptr<Process> bus_;
  std::unique_ptr<Process> pipewire_;
  std::unique_ptr<Process> session_manager_;
  std::unique_ptr<Process> pulse_;
  std::unique_ptr<Process> recorder_;
};

}  // namespace quib::test
