// Characters onto the grid of cells: control codes, wrapping at the right edge, line ends and
// the scrolling of the TextViewport; and the fit rule of print_text.
#include "machine/screen/text_output.h"

#include "machine/screen/private/video_services.h"
#include "machine/sound/player.h"

namespace quib::machine::screen {

namespace {

namespace code {
constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kHome = 11;
constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kRight = 28;
constexpr std::uint8_t kLeft = 29;
constexpr std::uint8_t kUp = 30;
constexpr std::uint8_t kDown = 31;
}  // namespace code

constexpr int kTabStop = 8;

bool in_viewport(const DisplayState& d, int row) {
  return row >= d.viewport.top && row <= d.viewport.bottom;
}

// Graphics modes draw text in the foreground colour (always 1 in mode 2); text modes write
// the text attribute.
std::uint8_t character_colour(const DisplayState& d) {
  if (!is_graphics(d)) return d.text_attribute;
  return d.mode.bits_per_pixel == 1 ? 1 : static_cast<std::uint8_t>(d.foreground);
}

void put_glyph(Machine& m, std::uint8_t code) {
  DisplayState& d = m.display;
  if (d.cursor.column > d.mode.columns) line_end(m);
  write_character(m, d.cursor.row, d.cursor.column, code, character_colour(d));
  ++d.cursor.column;
}

void send_to_stdout(Machine& m, std::uint8_t code) {
  if (code == code::kCarriageReturn || code == code::kLineFeed) {
    m.host.write_stdout("\r\n");
  } else {
    const char byte = static_cast<char>(code);
    m.host.write_stdout(std::string_view(&byte, 1));
  }
}

// Codes 7 to 13 and 28 to 31 act instead of being drawn; returns false for every other code.
bool control(Machine& m, std::uint8_t c) {
  DisplayState& d = m.display;
  TextCursor& cursor = d.cursor;
  switch (c) {
    case code::kBell: sound::bell(m); return true;
    case code::kTab:
      do put_glyph(m, ' ');
      while ((cursor.column - 1) % kTabStop != 0);
      return true;
    case code::kLineFeed:
    case code::kCarriageReturn: line_end(m); return true;
    case code::kHome: cursor = {d.viewport.top, 1}; return true;
    case code::kFormFeed:
      blank_rows(m, d.viewport.top, d.viewport.bottom, d.fill_attribute);
      cursor = {d.viewport.top, 1};
      return true;
    case code::kRight:
      if (cursor.column + 1 <= d.mode.columns)
        ++cursor.column;
      else if (in_viewport(d, cursor.row) && cursor.row < d.viewport.bottom)
        cursor = {cursor.row + 1, 1};
      return true;
    case code::kLeft:
      if (cursor.column > 1)
        --cursor.column;
      else if (in_viewport(d, cursor.row) && cursor.row > d.viewport.top)
        cursor = {cursor.row - 1, d.mode.columns};
      return true;
    case code::kUp:
      if (in_viewport(d, cursor.row) && cursor.row > d.viewport.top) --cursor.row;
      return true;
    case code::kDown:
      if (in_viewport(d, cursor.row) && cursor.row < d.viewport.bottom) ++cursor.row;
      return true;
    default: return false;
  }
}

}  // namespace

void put_char(Machine& m, std::uint8_t code) {
  if (m.display.output_redirected) {
    send_to_stdout(m, code);
    return;
  }
  if (!control(m, code)) put_glyph(m, code);
}

void line_end(Machine& m) {
  DisplayState& d = m.display;
  d.cursor.column = 1;
  // Row 25 lies below the viewport; a line end there continues from the viewport's bottom.
  if (d.cursor.row == d.mode.rows) d.cursor.row = d.viewport.bottom;
  if (d.cursor.row == d.viewport.bottom)
    scroll_text_viewport(m);
  else
    ++d.cursor.row;
}

void scroll_text_viewport(Machine& m) {
  const DisplayState& d = m.display;
  scroll_rows_up(m, d.viewport.top, d.viewport.bottom, d.fill_attribute);
}

void print_text(Machine& m, std::string_view text) {
  first_screen_use(m);
  DisplayState& d = m.display;
  // Fit rule: a text that does not fit on the rest of the line starts on the next one, unless
  // it starts at column 1 anyway. Redirected output has no screen line to fit.
  const auto room = static_cast<std::size_t>(d.mode.columns - d.cursor.column + 1);
  if (!d.output_redirected && text.size() > room && d.cursor.column != 1) line_end(m);
  for (const char c : text) put_char(m, static_cast<std::uint8_t>(c));
}

void print_line(Machine& m, std::string_view text) {
  print_text(m, text);
  put_char(m, code::kCarriageReturn);
}

}  // namespace quib::machine::screen
