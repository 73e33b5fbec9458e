// Every seed and every input that once broke a promise, kept under tests/fuzz, run again through
// the function its fuzz target calls. In the sanitizer build this also looks for memory faults.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fuzz/inputs/console_input.h"
#include "tests/fuzz/inputs/music_input.h"
#include "tests/fuzz/inputs/picture_input.h"
#include "tests/fuzz/inputs/text_input.h"

namespace quib::fuzz {
namespace {

namespace fs = std::filesystem;
using Input = std::function<void(std::span<const std::uint8_t>)>;

struct Broken : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::vector<std::uint8_t> contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files of tests/fuzz/corpus/<target> and tests/fuzz/regressions/<target>.
std::vector<fs::path> kept_inputs(const std::string& target) {
  std::vector<fs::path> files;
  for (const char* kind : {"corpus", "regressions"}) {
    const fs::path folder = fs::path(QUIB_SOURCE_DIR) / "tests" / "fuzz" / kind / target;
    if (!fs::is_directory(folder)) continue;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file()) files.push_back(entry.path());
  }
  return files;
}

void replay(const std::string& target, const Input& input) {
  on_broken = [](const char* what) { throw Broken(what); };
  const std::vector<fs::path> files = kept_inputs(target);
  ASSERT_FALSE(files.empty()) << "no seeds for " << target;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    const std::vector<std::uint8_t> bytes = contents(file);
    try {
      input(bytes);
    } catch (const Broken& e) {
      ADD_FAILURE() << e.what();
    }
  }
  on_broken = nullptr;
}

TEST(FuzzReplay, MusicStrings) { replay("music", music_input); }
TEST(FuzzReplay, PictureFiles) { replay("picture", picture_input); }
TEST(FuzzReplay, TextOutput) { replay("text", text_input); }
TEST(FuzzReplay, ConsoleLines) { replay("console", console_input); }

}  // namespace
}  // namespace quib::fuzz
