#pragma once
// The state of the sound subsystem: the MusicPlayer settings, the ToneQueue ring and the
// player's counters, and the virtual clock that the player ticks advance.
#include <array>
#include <cstdint>

namespace quib::machine::sound {

enum class Articulation : std::uint8_t { normal, legato, staccato };
enum class PlayMode : std::uint8_t { foreground, background };

struct MusicSettings {
  int tempo = 120;
  int default_length = 4;
  int octave = 4;
  Articulation articulation = Articulation::normal;
  PlayMode play_mode = PlayMode::foreground;
};

// 192 bytes of 5-byte entries, back to back; an entry may wrap around the end.
struct ToneQueue {
  static constexpr int kRingBytes = 192;
  std::array<std::uint8_t, kRingBytes> ring{};
  int read_position = 0;
  int write_position = 0;
  int bytes_in_use = 0;
};

struct PlayerState {
  std::uint16_t notes_waiting = 0;
  std::uint16_t ticks_left = 0;
  bool running = false;
  std::uint8_t chain_counter = 8;
};

class MusicVariables;

struct SoundState {
  MusicSettings settings;
  ToneQueue queue;
  PlayerState player;
  std::int64_t tick = 0;                   // player-tick periods since program start: virtual time
  std::int64_t clock_ticks = 0;            // system clock handler runs since program start
  std::int64_t start_time_hundredths = 0;  // the time of day at program start
  // What "X" and "=" in music strings may name; none when null (the shows expose none).
  const MusicVariables* variables = nullptr;
};

}  // namespace quib::machine::sound
