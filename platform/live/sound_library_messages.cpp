#include "platform/live/sound_library_messages.h"

#include <alsa/asoundlib.h>

namespace quib::platform {

namespace {

void drop_message(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

// SDL opens libasound itself, by name, and so finds the library this program is linked with,
// with this handler already in place.
void keep_sound_library_messages_quiet() { snd_lib_error_set_handler(drop_message); }

}  // namespace quib::platform
