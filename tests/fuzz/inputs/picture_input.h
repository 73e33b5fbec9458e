#pragma once
// Any bytes as a picture file, loaded from a real file. The input starts with the display mode,
// the selected segment, whether an offset is given and which, whether the screen is shown
// afterwards, and then either the file itself (or its bytes repeated to a given size) or a file
// name tried in a small folder of its own. A load of the file must put exactly the
// bytes the header promises where it says (or where the offset says), fail with error 54 when
// the file is short, and touch no other byte; a name must give a result or a file error.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "machine/graphics/picture_file.h"
#include "machine/machine.h"
#include "machine/run_time_error.h"
#include "machine/screen/display.h"
#include "platform/headless/headless_host.h"
#include "tests/fuzz/inputs/byte_source.h"

namespace quib::fuzz {

namespace picture {

namespace fs = std::filesystem;

// One folder for the whole run: the picture file, rewritten for every input, a folder, a file
// in a folder, and a pipe that nobody writes to. In /dev/shm where there is one, so that
// every input's file stays in memory; the fuzz targets are built without the tests' support
// library and its TempFolder, which lives no longer than a test.
inline const fs::path& folder() {
  static const fs::path path = [] {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "quib-fuzz-picture-XXXXXX").string();
    require(::mkdtemp(pattern.data()) != nullptr, "a folder for the picture file");
    const fs::path made = pattern;
    fs::create_directory(made / "DIR");
    std::ofstream(made / "DIR" / "Inner.bin", std::ios::binary) << "\xFD\x00\xA0\x00\x00\x02\x00xy";
    ::mkfifo((made / "PIPE").c_str(), 0600);
    std::atexit([] { fs::remove_all(folder()); });
    return made;
  }();
  return path;
}

inline void write_file(const std::string& bytes) {
  std::ofstream out(folder() / "PIC", std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  require(out.good(), "the picture file is written");
}

inline std::uint16_t word_at(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                    (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
}

// The load of `file` as the format says, from `before` on.
inline void check_load(const machine::VideoMemory& before, const machine::VideoMemory& after,
                       const std::string& file, std::uint16_t selected,
                       std::optional<std::uint16_t> offset, int error) {
  if (file.size() < 7) {
    require(error == machine::error::kBadFileMode, "a file shorter than its header is error 54");
    require(before.a000 == after.a000 && before.b800 == after.b800 &&
                before.data_area == after.data_area,
            "a file shorter than its header writes nothing");
    return;
  }
  const std::uint16_t segment = offset ? selected : word_at(file, 1);
  const std::size_t start = offset ? *offset : word_at(file, 3);
  const std::size_t length = word_at(file, 5);
  const std::size_t present = std::min(length, file.size() - 7);
  require((error == machine::error::kBadFileMode) == (present < length),
          "error 54 exactly when the file is shorter than its length");
  require(error == 0 || error == machine::error::kBadFileMode, "a load fails only with 54");
  const std::size_t landed = std::min(present, machine::kSegmentBytes - start);
  const auto expected = std::make_unique<machine::VideoMemory>(before);
  std::span<std::uint8_t> target = expected->segment(segment);
  for (std::size_t i = 0; i < landed; ++i)
    target[start + i] = static_cast<std::uint8_t>(file[7 + i]);
  require(expected->a000 == after.a000 && expected->b800 == after.b800 &&
              expected->data_area == after.data_area,
          "the data bytes land at the destination and nowhere else");
}

inline bool forbidden(unsigned char c) {
  return c < 0x20 ||
         std::string_view("\"+,:;<=>[]|*?").find(static_cast<char>(c)) != std::string_view::npos;
}

// Names that stay in the folder: no absolute path and no way up.
inline bool stays_inside(std::string_view name) {
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return false;
  for (std::string_view part : split(name, '/'))
    for (std::string_view piece : split(part, '\\'))
      if (piece == "..") return false;
  return true;
}

inline void check_name(std::string_view name, int error) {
  if (name.empty()) {
    require(error == machine::error::kBadFileNameOrNumber, "an empty name is error 52");
    return;
  }
  for (const char c : name)
    if (forbidden(static_cast<unsigned char>(c))) {
      require(error == machine::error::kBadFileName, "a forbidden character is error 64");
      return;
    }
  using namespace machine::error;
  require(error == 0 || error == kFileNotFound || error == kPathNotFound ||
              error == kPathFileAccessError || error == kBadFileMode,
          "a name gives a load or a file error");
}

}  // namespace picture

inline void picture_input(std::span<const std::uint8_t> bytes) {
  ByteSource in(bytes);
  const int mode = std::array{0, 2, 13}[in.byte() % 3];
  const std::uint8_t choice = in.byte();
  const std::uint16_t selected = std::array<std::uint16_t, 3>{0xA000, 0xB800, 0x1234}[choice % 3];
  const bool offset_given = (choice & 0x10) != 0;
  const bool name_given = (choice & 0x20) != 0;
  const std::uint16_t offset_value = in.word();
  const std::optional<std::uint16_t> offset =
      offset_given ? std::optional<std::uint16_t>(offset_value) : std::nullopt;
  const std::string name = name_given ? in.counted_text() : std::string("pic");
  if (!picture::stays_inside(name)) return;
  const bool stretched = (choice & 0x80) != 0;
  const std::size_t stretched_size = stretched ? in.word() + std::size_t{8} : 0;
  std::string file = in.rest();
  // Files of any size up to a whole segment and past it: the input's bytes repeated.
  if (stretched) {
    const std::string pattern = file.empty() ? std::string(1, '\0') : file;
    file.clear();
    while (file.size() < stretched_size) file += pattern;
    file.resize(stretched_size);
  }
  picture::write_file(file);

  platform::HeadlessSettings settings;
  settings.directory = picture::folder();
  platform::HeadlessHost host(settings);
  const auto machine = std::make_unique<machine::Machine>(host, machine::Build::vga);
  machine::Machine& m = *machine;
  if (mode != 0) machine::screen::set_screen_mode(m, mode);
  machine::graphics::select_memory_segment(m, selected);
  const auto before = std::make_unique<machine::VideoMemory>(m.video);
  int error = 0;
  try {
    machine::graphics::load_memory_image(m, name, offset);
  } catch (const machine::RunTimeError& e) {
    error = e.number();
  }
  if (name_given)
    picture::check_name(name, error);
  else
    picture::check_load(*before, m.video, file, selected, offset, error);
  // Whatever landed in video memory, the screen can be shown (on request only: it is slow).
  if ((choice & 0x40) != 0) {
    const machine::ScreenPicture shown = m.picture();
    require(shown.rgb.size() == static_cast<std::size_t>(shown.width) * shown.height * 3,
            "the screen picture has its size");
  }
}

}  // namespace quib::fuzz
