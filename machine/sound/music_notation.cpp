/*
 * Turns notes into whole hertz and units with integer arithmetic alone; a length from note_units
 * is what split_note divides.
 */
#include "machine/sound/music_notation.h"

namespace quib::machine::sound {

int note_frequency_hz(int semitone, int octave) {
  const int top = kTopOctaveHz[static_cast<std::size_t>(semitone - 1)];
  const int shift = 6 - octave;
  // Returns early because the rounding below would shift by -1.
  if (shift == 0) return top;
  return (top >> shift) + ((top >> (shift - 1)) & 1);
}

int note_units(int tempo, int length, int dots) {
  const int units = 96000 / (tempo * length);
  int total = units;
  int added = units;
  for (int i = 0; i < dots && added > 0; ++i) {
    added /= 2;
    total += added;
  }
  return total;
}

NoteParts split_note(int units, Articulation articulation) {
  if (articulation == Articulation::legato) return {units, 0};
  const int shift = articulation == Articulation::staccato ? 2 : 3;
  int sound = (units * ((1 << shift) - 1)) >> shift;
  // A one-unit note would otherwise round down to silence: 7 >> 3 is 0.
  if (sound == 0) sound = 1;
  return {sound, units >> shift};
}

}  // namespace quib::machine::sound
