// Placeholders for the sound, chance and clock operations still to be written; each file that
// implements one removes it from here.
#include "machine/run_time_error.h"
#include "machine/sound/chance.h"
#include "machine/sound/player.h"

namespace quib::machine::sound {

void start_up(Machine&) {}
void play_music(Machine&, std::string_view) { throw NotAvailableYet("play_music"); }
void play_tone(Machine&, int, float) { throw NotAvailableYet("play_tone"); }
void bell(Machine&) {}
void advance_periods(Machine&, std::int64_t) { throw NotAvailableYet("advance"); }
float random_next(RandomSource&) { throw NotAvailableYet("random_next"); }
float random_with(RandomSource&, float) { throw NotAvailableYet("random_with"); }
void reseed_random(RandomSource&, double) { throw NotAvailableYet("reseed_random"); }
float clock_seconds(const Machine&) { throw NotAvailableYet("clock_seconds"); }

}  // namespace quib::machine::sound
