// The display the program finds, its first use, and the switch between modes.
#include "machine/screen/display.h"

#include <initializer_list>

#include "machine/graphics/points.h"
#include "machine/run_time_error.h"
#include "machine/screen/private/display_switch.h"
#include "machine/screen/private/video_services.h"
#include "machine/screen/text_output.h"

namespace quib::machine::screen {

namespace {

[[noreturn]] void illegal() { throw RunTimeError(error::kIllegalFunctionCall); }

}  // namespace

int bios_mode_of(const DisplayMode& mode, int colour_switch) {
  // Without colour a text mode is the BIOS mode one below its colour one (2 for 3, 0 for 1).
  if (mode.kind == ModeKind::text && colour_switch == 0) return mode.bios_mode - 1;
  return mode.bios_mode;
}

void take_mode_record(DisplayState& d, const DisplayMode& mode) {
  d.mode = mode;
  d.foreground = mode.default_foreground;
  d.background = mode.default_background;
  const bool text = mode.kind == ModeKind::text;
  d.text_attribute = text ? attribute_of(d.foreground, d.background) : 0;
  d.fill_attribute = d.text_attribute;
  d.border = 0;
  d.viewport = {1, mode.rows - 1};
}

void enter_bios_mode(Machine& m, int colour_switch) {
  DisplayState& d = m.display;
  d.colour_switch = colour_switch;
  d.bios_mode = bios_mode_of(d.mode, colour_switch);
  set_video_mode(m);
  graphics::on_mode_change(m);
  // Entering a mode loads its palette: the graphics reset loads mode 13's colour registers;
  // the 16 palette registers of modes 0 and 2 always hold the standard colours here.
  ++m.palette_version;
}

void select_pages(DisplayState& d, int active_page, int visual_page) {
  d.active_page = active_page;
  d.visual_page = visual_page;
  d.cursor = d.page_cursors[static_cast<std::size_t>(active_page)];
}

void start_up(Machine& m) {
  DisplayState& d = m.display;
  d.output_redirected = m.host.stdout_redirected();
  // This host always starts on a blank 80 x 25 colour text screen, cursor in the top-left cell.
  d.startup = StartupDisplay{};
  const StartupDisplay& s = d.startup;
  take_mode_record(d, *find_mode(m.build, s.mode, s.columns));
  d.colour_switch = s.colour_switch;
  d.bios_mode = bios_mode_of(d.mode, s.colour_switch);
  d.active_page = s.active_page;
  d.visual_page = s.visual_page;
  // The system's blank screen, as its own mode set left it: spaces in light grey on black.
  set_video_mode(m);
  // The last row lies outside the viewport; the first screen use makes room above it.
  d.cursor = {s.cursor_row == d.mode.rows ? d.mode.rows - 1 : s.cursor_row, s.cursor_column};
  d.page_cursors[static_cast<std::size_t>(s.active_page)] = d.cursor;
  d.cursor_shape = s.cursor_shape;
  d.cursor_visible = true;
}

void first_screen_use(Machine& m) {
  DisplayState& d = m.display;
  if (d.screen_used) return;
  d.screen_used = true;
  // The mode found is always adopted as it is; only a cursor found on the last row needs room.
  if (d.startup.cursor_row == d.mode.rows) scroll_text_viewport(m);
}

void set_screen_mode(Machine& m, Arg mode, Arg colour_switch, Arg active_page, Arg visual_page) {
  for (const Arg& arg : {mode, colour_switch, active_page, visual_page}) check_byte_argument(arg);
  if (!mode && !colour_switch && !active_page && !visual_page) illegal();
  first_screen_use(m);
  DisplayState& d = m.display;

  const int wanted_mode = mode.value_or(d.mode.number);
  int wanted_colour = mode ? (*mode == 0 ? 1 : 0) : d.colour_switch;
  if (colour_switch) wanted_colour = *colour_switch != 0 ? 1 : 0;
  int wanted_active = active_page.value_or(d.active_page);
  int wanted_visual = active_page.value_or(d.visual_page);
  if (visual_page) wanted_visual = *visual_page;
  if (wanted_mode == d.mode.number && wanted_colour == d.colour_switch &&
      wanted_active == d.active_page && wanted_visual == d.visual_page)
    return;
  if (!active_page && !visual_page) wanted_active = wanted_visual = 0;

  // Mode 0 keeps the width of the mode being left: 40 columns after mode 13, 80 after mode 2.
  const DisplayMode* record = find_mode(m.build, wanted_mode, d.mode.columns);
  if (record == nullptr) illegal();
  if (wanted_active > record->highest_page || wanted_visual > record->highest_page) illegal();

  d.page_cursors[static_cast<std::size_t>(d.active_page)] = hardware_cursor(d);
  const int bios_mode_before = d.bios_mode;
  take_mode_record(d, *record);
  if ((mode || colour_switch) && bios_mode_of(*record, wanted_colour) != bios_mode_before)
    enter_bios_mode(m, wanted_colour);
  d.colour_switch = wanted_colour;
  select_pages(d, wanted_active, wanted_visual);
  d.cursor_visible = false;
}

}  // namespace quib::machine::screen
