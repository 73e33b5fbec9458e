#pragma once
// Reading back what the built programs write: their text, their summary line, their sound.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quib::test {

// The text's lines, without their line ends.
std::vector<std::string> split_lines(const std::string& text);

// The ticks that quib-render's summary line on standard error says were played, or -1 when
// there is no such line.
std::int64_t ticks_played(const std::string& err);

// A sound file's 16-bit samples, the channels interleaved; throws when it cannot be read.
std::vector<std::int16_t> read_wav(const std::filesystem::path& path);

}  // namespace quib::test
