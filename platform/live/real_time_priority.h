// The calling thread's scheduling, for threads that must answer a sound server in time.
#pragma once

namespace quib::platform {

// A sound thread must answer in time, however busy the machine: real-time scheduling where the
// system grants it (directly, or through the desktop's real-time service as SDL asks it for its
// own sound threads), else the highest ordinary priority.
void ask_for_real_time_priority();

}  // namespace quib::platform
