#pragma once
// The time of day at program start, as the tools take it on their command line or from the
// host's clock.
#include <optional>
#include <string_view>

#include "machine/host.h"

namespace quib::platform {

// "HH:MM:SS" or "HH:MM:SS.CC" (hours 0 to 23, minutes and seconds 0 to 59, one or two digits
// of a fraction of a second, read as a decimal fraction: ".5" is 50 hundredths).
std::optional<machine::TimeOfDay> parse_time_of_day(std::string_view text);

// The host's local time now, in hundredths (truncated).
machine::TimeOfDay local_time_of_day();

}  // namespace quib::platform
