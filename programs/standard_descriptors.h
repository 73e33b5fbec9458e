#pragma once
// A program started with standard input, output or error closed would hand out descriptor 0,
// 1 or 2 to the first file it opens, and its own messages would then land in that file. Every
// program calls this first thing in main.
namespace quib::programs {

// Puts /dev/null on each of descriptors 0, 1 and 2 that is closed, opened the other way round
// (write-only for input, read-only for output and error) so that the program's own reads and
// writes on it still fail as they would on a closed descriptor, while no file can take its
// number. False when /dev/null cannot be opened; the program should then end with code 1.
[[nodiscard]] bool open_closed_standard_descriptors();

}  // namespace quib::programs
