#pragma once
// The arithmetic of the music notation: semitone frequencies, durations in units and the split
// of a note into its sounding part and its gap.
#include <array>
#include <cstdint>

#include "machine/sound/sound_state.h"

namespace quib::machine::sound {

// The twelve semitones of octave 6 in whole hertz, C to B (equal temperament, A = 440 Hz in
// octave 2); lower octaves are these halved with rounding.
inline constexpr std::array<int, 12> kTopOctaveHz = {4186, 4435, 4699, 4978, 5274, 5588,
                                                     5920, 6272, 6645, 7040, 7459, 7902};

// Semitone 1 (C) to 12 (B) in octave 0 to 6: the top-octave value shifted right by 6 - octave,
// plus 1 when the last bit shifted out was 1.
int note_frequency_hz(int semitone, int octave);

// 96000 div (tempo * length), then each dot adds half of what the previous one added.
int note_units(int tempo, int length, int dots);

struct NoteParts {
  int sound_units = 0;
  int gap_units = 0;  // 0: no gap entry
};

// Legato sounds the whole note; normal (shift 3) sounds seven eighths and staccato (shift 2)
// three quarters, the rest of the note being a silent gap.
NoteParts split_note(int units, Articulation articulation);

}  // namespace quib::machine::sound
