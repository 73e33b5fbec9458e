#pragma once
// The console seen from the show: whether its standard input and output are redirected, and
// writing the text that goes to a redirected output.
#include <string_view>

namespace quib::platform {

// A regular file or a pipe counts as redirected; a terminal, /dev/null (or any other device),
// a socket or a closed descriptor count as the console.
bool counts_as_redirected(int fd);

// Writes all of `bytes` to the descriptor, going on after interruptions; gives up quietly
// when the reader has gone, as DOS output to a vanished device would.
void write_all(int fd, std::string_view bytes);

// Says a line of the program's own on standard error: "program: text".
void say(std::string_view program, std::string_view text);

}  // namespace quib::platform
