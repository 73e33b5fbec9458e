#pragma once
// What the back ends that show a run as it goes (the window, the page) share about time: the
// display frame at which a screen can be seen, the step in which sound is made, and which
// screens are ever seen at all.
#include <cstdint>
#include <optional>

#include "machine/host.h"
#include "machine/time_base.h"

namespace quib::platform {

// A display frame at 60 Hz, in timer cycles.
inline constexpr std::int64_t kFrameCycles = machine::kTimerClockHz / 60;
// About 5 ms of sound: the most made at once, so that the sound output is topped up steadily.
inline constexpr std::int64_t kRenderStepCycles = machine::kTimerClockHz / 200;

// A screen that stands from `from_cycle` until `until_cycle`, for less than a display frame and
// so soon after the last picture taken (at `last_picture_cycle`) that no display frame could
// fall between them, is never seen: the next one replaces it.
inline bool too_short_to_see(std::optional<std::int64_t> last_picture_cycle,
                             std::int64_t from_cycle, std::int64_t until_cycle) {
  return last_picture_cycle && until_cycle - from_cycle < kFrameCycles &&
         from_cycle - *last_picture_cycle < kFrameCycles;
}

// Whether a picture of the screen can have a blinking phase: only text blinks.
inline bool may_blink(const machine::ScreenPicture& shown) {
  return shown.width == machine::kTextPictureSize.width;
}

}  // namespace quib::platform
