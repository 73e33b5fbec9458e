#pragma once
// What a live test needs of a sound server of its own, whichever kind it is: the environment
// that sends a client's sound there, the server process that the client's connection goes to
// (to stop, resume or kill as a failing server would be), and what its sink has played.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "x_session.h"

namespace quib::test {

class SoundServer {
 public:
  virtual ~SoundServer() = default;
  // What a client needs in its environment to use this server and no other.
  virtual std::map<std::string, std::string> client_environment() const = 0;
  // The process that serves the client's connection.
  virtual Process& daemon() = 0;
  // What the sink has played so far, 16-bit mono 48 kHz.
  virtual std::vector<std::int16_t> sink_samples() const = 0;
};

}  // namespace quib::test
