#pragma once
// Follows the crash screen through a trace: text mode, cleared, the blinking red border around
// the two red message lines, the empty line and end_program.
#include "trace_reader.h"

namespace quib::test {

void read_crash_screen(TraceReader& r);

}  // namespace quib::test
