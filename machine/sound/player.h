#pragma once
// The tone queue and its timer-driven player, music and tones, on the one virtual timeline.
#include <cstdint>
#include <string_view>

#include "machine/machine.h"
#include "machine/sound/note_sink.h"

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

// The queue and the player, as play_music and play_tone use them.

// Appends one entry of units + units div 2 player ticks; frequency 0 is the inaudible divisor 18.
QueueResult queue_tone(Machine& m, int kind, int frequency_hz, int units);
// Both may be called in any state; only real changes reach the speaker and the trace.
void start_player(Machine& m);
void stop_player(Machine& m);
// The timer handler while the player runs, at the moment m.sound.tick.
void player_tick(Machine& m);
// At most one counted entry has still to begin and the one sounding is in its last tick.
bool player_settled(const Machine& m);
// In foreground mode: time passes until the player has settled. Throws WaitsForever, changing
// nothing, when the player is stopped and has not settled.
void wait_until_settled(Machine& m);

// The beep of code 7: its tone and how many tick periods it lasts.
inline constexpr std::uint16_t kBellDivisor = 1331;  // about 896 Hz
inline constexpr std::int64_t kBellPeriods = 128;    // 4 clock ticks, about 0.22 s

}  // namespace quib::machine::sound
