#pragma once
// The music notation reader: reads a music string command by command, changes the settings it
// names and hands every note and rest to a note sink. It knows nothing of queues or time.
#include <string_view>

#include "machine/sound/note_sink.h"
#include "machine/sound/sound_state.h"

namespace quib::machine::sound {

// Reads the whole text. Run-time errors (5, 7, 13, and 6 from a variable's rounding) stop the
// reading where they arise; settings changed and entries handed over before stay so.
void read_music(std::string_view text, MusicSettings& settings, NoteSink& sink,
                const MusicVariables& variables);

}  // namespace quib::machine::sound
