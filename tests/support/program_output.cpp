/*
 * Splits text into lines, picks the tick count out of a summary with a regular expression, and
 * loads a whole sound file through libsndfile.
 */
#include "tests/support/program_output.h"

#include <sndfile.h>

#include <regex>
#include <sstream>
#include <stdexcept>

namespace quib::test {

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::int64_t ticks_played(const std::string& err) {
  static const std::regex kSummary(
      R"(quib-render: (vga|cga): (\d+) ticks played, [0-9.]+ virtual seconds, [0-9.]+ wall seconds)");
  std::smatch match;
  // Group 1 is the vga or cga alternative, so the ticks are group 2: "quib-render: vga: 120 ticks
  // played, ..." gives 120.
  return std::regex_search(err, match, kSummary) ? std::stoll(match[2]) : -1;
}

std::vector<std::int16_t> read_wav(const std::filesystem::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) throw std::runtime_error("cannot read " + path.string());
  // A frame holds one sample per channel, so 100 stereo frames need 200 elements.
  std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames * info.channels));
  sf_read_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
  return samples;
}

}  // namespace quib::test
