#pragma once
// The simulation thread's part of a live run: the program on the machine, run again from its
// start at each seek, then its end through the exit sequence however it comes.
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/live/live_host.h"
#include "platform/live/live_program.h"

namespace quib::platform {

struct Simulation {
  Simulation(LiveHost& h, const LiveProgram& p) : host(h), program(p) {}

  // The thread's body: returns once the program has ended, with `done` set.
  void run();

  LiveHost& host;
  const LiveProgram& program;
  std::atomic<bool> done{false};
  std::string failure;  // why the program could not run to its end, if it could not
  double cpu_s = 0.0;
  std::int64_t sleeps = 0;

 private:
  void run_once();
};

}  // namespace quib::platform
