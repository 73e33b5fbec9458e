#pragma once
// One console session: the headless host, the machine, its operation facade and the trace of
// player events that `trace on` turns on.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "machine/machine.h"
#include "machine/operations.h"
#include "machine/trace.h"
#include "media/output_place.h"
#include "platform/headless/headless_host.h"

namespace quib::programs {

// A command line the console cannot run as written; the console reports it as a bad line.
struct BadLine {
  std::string reason;
};

// An output of a command (screen FILE) that could not be written: reported as a bad line, and
// the console's exit code says it at the end.
struct OutputFailed {
  std::string reason;
};

struct Session {
  Session(platform::HeadlessSettings settings, machine::Build build,
          machine::Trace::LineSink trace_sink);

  platform::HeadlessHost host;
  machine::Machine machine;
  machine::Operations ops;
  machine::Trace trace;  // entry and player events only, written while tracing
  bool tracing = false;
  // What the commands' outputs do to an existing file (-y replaces it).
  media::Existing existing_outputs = media::Existing::refused;

  void set_tracing(bool on);
};

}  // namespace quib::programs
