#pragma once
// The tone queue and its timer-driven player, music and tones, on the one virtual timeline.
#include <cstdint>
#include <string_view>

#include "machine/machine.h"

namespace quib::machine::sound {

// Program start: stop_player, the settings' start values, the player's stop registered as the
// first exit step.
void start_up(Machine& m);

void play_music(Machine& m, std::string_view text);
void play_tone(Machine& m, int frequency, float duration);

// Printing code 7: waits until the player is idle, then sounds the system beep.
void bell(Machine& m);

// `periods` player-tick periods pass: the player ticks in them while it runs, and the time of
// day advances one clock tick every 32 periods. Nothing else happens.
void advance_periods(Machine& m, std::int64_t periods);

}  // namespace quib::machine::sound
