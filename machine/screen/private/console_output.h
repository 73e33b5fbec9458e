#pragma once
// The system's console output, as the error report uses it: to standard output when that was
// redirected at program start, else drawn on the screen like a teletype.
#include <string_view>

#include "machine/machine.h"

namespace quib::machine::screen {

void console_write(Machine& m, std::string_view bytes);

}  // namespace quib::machine::screen
