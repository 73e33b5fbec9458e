#pragma once
// The fake crash screen in text mode that both builds end with.
#include <string_view>

#include "machine/operations.h"

namespace quib::show {

inline constexpr std::string_view kCrashBorder =
    "  +------------------------------------------------------------------------+";
inline constexpr std::string_view kCrashFirstMessage =
    "  |  SOFTWAREZ FAILUR.  PRESS SPACER BAR TO CONTUNE.  BEER PENILTY APPLIES |";
inline constexpr std::string_view kCrashSecondMessage =
    "  |             GURU MEDITATION ERROR  #01KA8AB0A.7B19AEGG                 |";
static_assert(kCrashBorder.size() == 76 && kCrashFirstMessage.size() == 76 &&
              kCrashSecondMessage.size() == 76);

// Text mode, cleared, the blinking red border around two steady red message lines, an empty
// line. The show asks for a key here but reads none.
void crash_screen(machine::Operations& ops);

}  // namespace quib::show
