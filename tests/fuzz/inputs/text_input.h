#pragma once
// Any byte strings through print_text and print_line, in every mode of both builds, mixed with
// the other text operations on arguments of any value. The input starts with the build, the
// first mode, whether standard output is redirected and whether the screen is shown at the
// end; then each step is an operation byte and its arguments. After every step the cursor must
// stand on the grid, errors must be error 5 from the operations that can fail, video memory
// must change only inside the cells of the mode in force, and redirected output must reach
// standard output byte for byte instead.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "machine/machine.h"
#include "machine/run_time_error.h"
#include "machine/screen/display.h"
#include "machine/screen/error_report.h"
#include "machine/screen/text_dump.h"
#include "machine/screen/text_output.h"
#include "platform/headless/headless_host.h"
#include "tests/fuzz/inputs/byte_source.h"

namespace quib::fuzz {

namespace text {

using machine::VideoMemory;

// Byte ranges of the three segments that the mode in force may write.
struct Shown {
  std::size_t a000_end = 0;
  std::size_t b800_bank_end = 0;  // each bank (text: each page) is written up to here
  std::size_t b800_bank_bytes = 0;
  std::size_t b800_banks = 0;
};

inline Shown shown(const machine::screen::DisplayState& d) {
  if (d.mode.number == 13) return {64000, 0, 0, 0};
  if (d.mode.number == 2) return {0, 8000, 8192, 2};
  const auto cells = static_cast<std::size_t>(d.mode.columns) * d.mode.rows * 2;
  return {0, cells, static_cast<std::size_t>(d.mode.page_bytes),
          static_cast<std::size_t>(d.mode.highest_page) + 1};
}

inline bool same_range(const std::array<std::uint8_t, machine::kSegmentBytes>& a,
                       const std::array<std::uint8_t, machine::kSegmentBytes>& b, std::size_t from,
                       std::size_t to) {
  return from >= to || std::memcmp(a.data() + from, b.data() + from, to - from) == 0;
}

inline void check_outside_unchanged(const VideoMemory& before, const VideoMemory& after,
                                    const Shown& s) {
  require(before.data_area == after.data_area, "text never reaches the data area");
  require(same_range(before.a000, after.a000, s.a000_end, machine::kSegmentBytes),
          "text writes segment A000h outside the screen");
  for (std::size_t bank = 0; bank < s.b800_banks; ++bank)
    require(same_range(before.b800, after.b800, bank * s.b800_bank_bytes + s.b800_bank_end,
                       (bank + 1) * s.b800_bank_bytes),
            "text writes segment B800h between the cells of the mode");
  require(
      same_range(before.b800, after.b800, s.b800_banks * s.b800_bank_bytes, machine::kSegmentBytes),
      "text writes segment B800h past the cells of the mode");
}

inline void check_grid(const machine::screen::DisplayState& d) {
  require(d.cursor.row >= 1 && d.cursor.row <= d.mode.rows, "cursor row on the grid");
  require(d.cursor.column >= 1 && d.cursor.column <= d.mode.columns + 1,
          "cursor column on the grid or just past it");
  require(d.viewport.top == 1 && d.viewport.bottom == d.mode.rows - 1, "viewport rows 1 to 24");
}

// The bytes that redirected output of `text` must be: line ends as CR LF, the rest unchanged.
inline std::string redirected(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\r' || c == '\n')
      out += "\r\n";
    else
      out += c;
  }
  return out;
}

inline std::optional<int> maybe(ByteSource& in, std::uint8_t flags, int bit) {
  const std::uint8_t value = in.byte();
  if (((flags >> bit) & 1) == 0) return std::nullopt;
  // Mostly small values, now and then one outside 0 to 255.
  return (flags & 0x80) != 0 ? value - 128 + (value & 1) * 256 : value;
}

}  // namespace text

inline void text_input(std::span<const std::uint8_t> bytes) {
  ByteSource in(bytes);
  const std::uint8_t setup = in.byte();
  const machine::Build build = (setup & 1) != 0 ? machine::Build::cga : machine::Build::vga;
  const int first_mode = std::array{0, 2, 13}[(setup >> 1) % 3];
  platform::HeadlessSettings settings;
  settings.stdout_redirected = (setup & 0x80) != 0;
  platform::HeadlessHost host(settings);
  const auto owned = std::make_unique<machine::Machine>(host, build);
  machine::Machine& m = *owned;
  auto snapshot = std::make_unique<machine::VideoMemory>(m.video);
  std::size_t steps = 0;

  const auto attempt = [&](auto&& operation) {
    try {
      operation();
    } catch (const machine::RunTimeError& e) {
      require(e.number() == machine::error::kIllegalFunctionCall,
              "text operations fail only with error 5");
    }
  };
  attempt([&] { machine::screen::set_screen_mode(m, first_mode); });
  *snapshot = m.video;

  while (!in.empty() && ++steps <= 64) {
    const std::uint8_t op = in.byte();
    const std::uint8_t flags = in.byte();
    switch (op % 8) {
      case 0:
      case 1: {
        const std::string text = in.counted_text();
        const std::size_t written = host.stdout_bytes().size();
        const bool line = op % 8 == 1;
        if (line)
          machine::screen::print_line(m, text);
        else
          machine::screen::print_text(m, text);
        if (settings.stdout_redirected) {
          require(
              host.stdout_bytes().substr(written) == text::redirected(text) + (line ? "\r\n" : ""),
              "redirected text reaches standard output as it is");
          require(m.video.a000 == snapshot->a000 && m.video.b800 == snapshot->b800,
                  "redirected text leaves the screen alone");
        }
        break;
      }
      case 2: {
        const auto row = text::maybe(in, flags, 0);
        const auto column = text::maybe(in, flags, 1);
        const auto visible = text::maybe(in, flags, 2);
        const auto start_line = text::maybe(in, flags, 3);
        const auto stop_line = text::maybe(in, flags, 4);
        attempt([&] {
          machine::screen::move_text_cursor(m, row, column, visible, start_line, stop_line);
        });
        break;
      }
      case 3: {
        const auto foreground = text::maybe(in, flags, 0);
        const auto background = text::maybe(in, flags, 1);
        const auto border = text::maybe(in, flags, 2);
        attempt([&] { machine::screen::set_text_colour(m, foreground, background, border); });
        break;
      }
      case 4: {
        const auto kind = text::maybe(in, flags, 0);
        attempt([&] { machine::screen::clear_screen(m, kind); });
        break;
      }
      case 5: {
        const auto mode = text::maybe(in, flags, 0);
        const auto colour_switch = text::maybe(in, flags, 1);
        const auto active_page = text::maybe(in, flags, 2);
        const auto visual_page = text::maybe(in, flags, 3);
        attempt([&] {
          machine::screen::set_screen_mode(m, mode, colour_switch, active_page, visual_page);
        });
        // A switch may clear any part of the new mode's memory: the bounds start again here.
        *snapshot = m.video;
        break;
      }
      case 6: {
        // The error report writes through the console, not the text operations, and ends the run.
        const int number = in.byte();
        machine::screen::report_run_time_error(m, machine::RunTimeError(number), {});
        require(m.ended, "the report ends the run");
        break;
      }
      default: {
        const std::string dump = machine::screen::final_text(m);
        require(!dump.empty(), "the final text has a line at least");
        break;
      }
    }
    text::check_grid(m.display);
    // The exit sequence after a report may set the system's mode again, which clears it all.
    if (m.ended) return;
    text::check_outside_unchanged(*snapshot, m.video, text::shown(m.display));
    // The text operations themselves may draw anywhere inside; move the bounds along.
    *snapshot = m.video;
  }
  // The screen as it is shown, on request only: it is slow.
  if ((setup & 0x60) != 0) {
    const machine::ScreenPicture picture = m.picture((setup & 0x20) != 0);
    require(picture.rgb.size() == static_cast<std::size_t>(picture.width) * picture.height * 3,
            "the screen picture has its size");
  }
}

}  // namespace quib::fuzz
