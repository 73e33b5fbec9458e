#pragma once
// The one record of the display: the mode in force, the text grid, pages, viewport, cursor and
// colours, and the display the program found at its start.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace quib::machine::screen {

enum class ModeKind : std::uint8_t { text, graphics };

// The fixed parameters of a display mode, taken into the DisplayState when it is entered.
struct DisplayMode {
  int number = 0;     // 0, 2 or 13
  int bios_mode = 3;  // video BIOS mode set
  ModeKind kind = ModeKind::text;
  int columns = 80;
  int rows = 25;
  int width_px = 0;  // graphics modes only
  int height_px = 0;
  int highest_page = 7;
  int page_bytes = 4096;
  int highest_colour = 15;
  int default_foreground = 7;
  int default_background = 0;
  int bits_per_pixel = 0;
  int bytes_per_row = 0;
  int aspect = 0;          // circle aspect as a fraction of 256 (107 mode 2, 213 mode 13)
  int inverse_aspect = 0;  // 256 * 256 / aspect (614, 307)
};

struct TextCursor {
  int row = 1;     // 1 to 25
  int column = 1;  // 1 to columns + 1 (just past the right edge)
};

struct TextViewport {
  int top = 1;
  int bottom = 24;
};

// What the system had on the screen when the program started; used only at its end.
struct StartupDisplay {
  int mode = 0;
  int colour_switch = 1;
  int columns = 80;
  int rows = 25;
  int active_page = 0;
  int visual_page = 0;
  int cursor_row = 1;
  int cursor_column = 1;
  std::uint16_t cursor_shape = 0x0607;
};

struct DisplayState {
  DisplayMode mode;
  int colour_switch = 1;
  int bios_mode = 3;  // the video BIOS mode last set (mode 0 without colour sits one below)
  int active_page = 0;
  int visual_page = 0;
  TextViewport viewport;
  TextCursor cursor;
  int foreground = 7;
  int background = 0;
  std::uint8_t text_attribute = 0x07;
  std::uint8_t fill_attribute = 0x07;
  int border = 0;
  std::uint16_t cursor_shape = 0x0607;
  bool cursor_visible = false;
  // The video BIOS keeps one cursor a page; ours is brought there whenever pages change.
  std::array<TextCursor, 8> page_cursors{};
  StartupDisplay startup;
  bool screen_used = false;        // the first screen operation has run its start-up step
  bool output_redirected = false;  // standard output was not the console at program start
};

// Steps that other parts of the machine register at program start; the exit sequence runs
// them first, in the order of registration.
using ExitStep = std::function<void()>;

}  // namespace quib::machine::screen
