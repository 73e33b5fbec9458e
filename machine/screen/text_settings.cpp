// The cursor, the colours and the clearing of the screen.
#include <initializer_list>

#include "machine/graphics/points.h"
#include "machine/run_time_error.h"
#include "machine/screen/private/video_services.h"
#include "machine/screen/text_output.h"

namespace quib::machine::screen {

namespace {

constexpr int kHighestScanLine = 31;
constexpr int kHighestTextForeground = 31;  // 16 to 31 blink
constexpr int kHighestTextBackground = 15;
constexpr int kHighestBorder = 15;

void require(bool condition) {
  if (!condition) throw RunTimeError(error::kIllegalFunctionCall);
}

bool within(const Arg& arg, int highest) { return !arg || *arg <= highest; }

// The kinds that clear_screen may be given; -1 stands for no kind.
enum class ClearKind { standard, whole_screen, graphics_viewport, text_viewport };

ClearKind clear_kind(Arg kind) {
  if (!kind || *kind == -1) return ClearKind::standard;
  check_byte_argument(kind);
  switch (*kind) {
    case 0: return ClearKind::whole_screen;
    case 1: return ClearKind::graphics_viewport;
    case 2: return ClearKind::text_viewport;
    default: throw RunTimeError(error::kIllegalFunctionCall);
  }
}

// Row 25 as space glyphs in colour 0: in a graphics mode the cells go to colour 0 entirely.
void blank_last_row(Machine& m) {
  const DisplayState& d = m.display;
  for (int column = 1; column <= d.mode.columns; ++column)
    write_character(m, d.mode.rows, column, kBlankCode, is_graphics(d) ? 0 : d.fill_attribute);
}

}  // namespace

void move_text_cursor(Machine& m, Arg row, Arg column, Arg visible, Arg start_line, Arg stop_line) {
  for (const Arg& arg : {row, column, visible, start_line, stop_line}) check_byte_argument(arg);
  first_screen_use(m);
  DisplayState& d = m.display;
  // A row inside the viewport, or the last screen row, which lies below it.
  require(!row || (*row >= d.viewport.top && *row <= d.viewport.bottom) || *row == d.mode.rows);
  require(!column || (*column >= 1 && *column <= d.mode.columns));
  require(within(visible, 1));
  require(within(start_line, kHighestScanLine) && within(stop_line, kHighestScanLine));
  require(!stop_line || start_line);

  if (visible) d.cursor_visible = *visible == 1;
  if (start_line) {
    const int stop = stop_line.value_or(*start_line);
    d.cursor_shape = static_cast<std::uint16_t>((*start_line << 8) | stop);
  }
  d.cursor = {row.value_or(d.cursor.row), column.value_or(d.cursor.column)};
}

void set_text_colour(Machine& m, Arg foreground, Arg background, Arg border) {
  for (const Arg& arg : {foreground, background, border}) check_byte_argument(arg);
  first_screen_use(m);
  DisplayState& d = m.display;
  switch (d.mode.number) {
    case 13:
      // The foreground alone: the colour of text and of graphics drawn in the default colour.
      require(!background && !border);
      if (foreground) d.foreground = *foreground;
      return;
    case 2: throw RunTimeError(error::kIllegalFunctionCall);  // text is always colour 1 here
    default:
      require(foreground || background || border);
      require(within(foreground, kHighestTextForeground) &&
              within(background, kHighestTextBackground) && within(border, kHighestBorder));
      d.foreground = foreground.value_or(d.foreground);
      d.background = background.value_or(d.background);
      // Only a CGA display takes the border from here; this adapter keeps its own.
      d.text_attribute = attribute_of(d.foreground, d.background);
      d.fill_attribute = d.text_attribute;
  }
}

void clear_screen(Machine& m, Arg kind) {
  const ClearKind what = clear_kind(kind);
  first_screen_use(m);
  DisplayState& d = m.display;
  const bool graphics = is_graphics(d);
  switch (what) {
    case ClearKind::standard:
      blank_rows(m, d.viewport.top, d.viewport.bottom, d.fill_attribute);
      if (graphics) graphics::clear_graphics_viewport(m);
      blank_last_row(m);
      break;
    case ClearKind::whole_screen:
      blank_rows(m, 1, d.mode.rows, d.fill_attribute);
      if (graphics) graphics::clear_graphics_viewport(m);
      break;
    case ClearKind::graphics_viewport:
      // A text mode has no graphics viewport: its text viewport stands for it.
      if (graphics)
        graphics::clear_graphics_viewport(m);
      else
        blank_rows(m, d.viewport.top, d.viewport.bottom, d.fill_attribute);
      break;
    case ClearKind::text_viewport:
      blank_rows(m, d.viewport.top, d.viewport.bottom, d.fill_attribute);
      break;
  }
  if (what != ClearKind::graphics_viewport || !graphics) d.cursor = {d.viewport.top, 1};
}

}  // namespace quib::machine::screen
