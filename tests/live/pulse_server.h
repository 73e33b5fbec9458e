#pragma once
// A PulseAudio sound server of the test's own: a user daemon in a fresh folder of its own
// (runtime folder, state, socket), with one null sink of the show's format as its default
// and no D-Bus, started by the constructor and stopped by the destructor. Programs reach it
// through PULSE_SERVER. From its start, parec records what the sink plays from its monitor;
// that also keeps the sink's latency short, as a sound card's is (alone, a null sink sleeps
// up to two seconds before it first asks a new stream for sound).
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sound_server.h"
#include "x_session.h"

namespace quib::test {

class PulseServer : public SoundServer {
 public:
  PulseServer();
  ~PulseServer() override;
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  // What a client needs in its environment to use this server and no other.
  std::map<std::string, std::string> client_environment() const override;
  // The daemon, to stop (SIGSTOP) and resume (SIGCONT) it as a stalled server would.
  Process& daemon() override { return *daemon_; }

  // What the sink has played so far, 16-bit mono 48 kHz.
  std::vector<std::int16_t> sink_samples() const override;
  // Waits until the sink has played `count` samples; whether it has.
  bool wait_for_sink_samples(std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  void wait_for_recorder() const;
  void wait_for_short_blocks() const;

  std::filesystem::path folder_;
  std::string address_;
  std::unique_ptr<Process> daemon_;
  std::unique_ptr<Process> recorder_;
};

}  // namespace quib::test
