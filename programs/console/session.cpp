#include "programs/console/session.h"

namespace quib::programs {

Session::Session(platform::HeadlessSettings settings, machine::Build build,
                 machine::Trace::LineSink trace_sink)
    : host(std::move(settings)), machine(host, build), ops(machine), trace(std::move(trace_sink)) {
  // The console writes its own line for every command; the trace adds only what the player does.
  trace.ops = false;
}

void Session::set_tracing(bool on) {
  tracing = on;
  machine.trace = on ? &trace : nullptr;
}

}  // namespace quib::programs
