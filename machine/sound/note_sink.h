#pragma once
// What the music notation reader hands its notes to, and what it may read variables from.
#include <cstdint>
#include <string_view>

#include "machine/numeric.h"

namespace quib::machine::sound {

enum class QueueResult : std::uint8_t { accepted, full, bad_frequency };

// Takes the entries of notes and rests: kind 1 for a note or rest, 0 for an articulation gap;
// frequency in hertz (0 for silence); units of two thirds of a player tick.
class NoteSink {
 public:
  virtual ~NoteSink() = default;
  virtual QueueResult queue_tone(int kind, int frequency_hz, int units) = 0;
  // The sink refused an entry as full: returns once room may have been made; the reader then
  // reads the refused command again.
  virtual void wait_for_room() = 0;
};

// The variables of the calling program that "X" and "=" name by a type byte (2: 16-bit
// integer, 3: string, 4: single, 8: double; any value below 9 passes) and a 16-bit location.
class MusicVariables {
 public:
  virtual ~MusicVariables() = default;
  virtual std::string_view string_at(std::uint16_t location) const = 0;
  virtual Extended number_at(std::uint8_t type, std::uint16_t location) const = 0;
};

// A program that exposes no variables: every number reads 0 and every string is empty, as the
// script's variables are before anything is stored in them.
class NoVariables final : public MusicVariables {
 public:
  std::string_view string_at(std::uint16_t) const override { return {}; }
  Extended number_at(std::uint8_t, std::uint16_t) const override { return 0; }
};

}  // namespace quib::machine::sound
