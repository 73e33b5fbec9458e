#pragma once
// The sound libraries' own messages, kept from the terminal.
namespace quib::platform {

// Without a sound device, libasound reports each step of its failed lookup on standard error
// (eight lines for a missing card), while the program says it in one line of its own. Called
// once at the start, before any sound device is opened.
void keep_sound_library_messages_quiet();

}  // namespace quib::platform
