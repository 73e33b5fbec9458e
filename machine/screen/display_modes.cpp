// The display modes each build carries, as fixed records.
#include "machine/screen/display.h"

namespace quib::machine::screen {

namespace {

// A cell takes two bytes, so a page uses 80 * 25 * 2 = 4000 of its 4096 bytes, and page 7 starts
// at 28672. With colour off, bios_mode_of turns BIOS mode 3 into 2.
constexpr DisplayMode kText80{.number = 0,
                              .bios_mode = 3,
                              .kind = ModeKind::text,
                              .columns = 80,
                              .rows = 25,
                              .highest_page = 7,
                              .page_bytes = 4096,
                              .highest_colour = 15,
                              .default_foreground = 7};
// Shares number 0 with kText80, so only the width tells them apart. A page uses 40 * 25 * 2 = 2000
// of its 2048 bytes.
constexpr DisplayMode kText40{.number = 0,
                              .bios_mode = 1,
                              .kind = ModeKind::text,
                              .columns = 40,
                              .rows = 25,
                              .highest_page = 7,
                              .page_bytes = 2048,
                              .highest_colour = 15,
                              .default_foreground = 7};
// At one bit a pixel a row takes 640 / 8 = 80 bytes. Highest page 0 makes set_screen_mode refuse
// any other page.
constexpr DisplayMode kMode2{.number = 2,
                             .bios_mode = 6,
                             .kind = ModeKind::graphics,
                             .columns = 80,
                             .rows = 25,
                             .width_px = 640,
                             .height_px = 200,
                             .highest_page = 0,
                             .page_bytes = 16384,
                             .highest_colour = 1,
                             .default_foreground = 1,
                             .bits_per_pixel = 1,
                             .bytes_per_row = 80,
                             .aspect = 107,
                             .inverse_aspect = 614};
// One byte a pixel gives 320 * 200 = 64000 bytes. Eight bits a pixel is also what makes
// Machine::picture choose the colour registers.
constexpr DisplayMode kMode13{.number = 13,
                              .bios_mode = 19,
                              .kind = ModeKind::graphics,
                              .columns = 40,
                              .rows = 25,
                              .width_px = 320,
                              .height_px = 200,
                              .highest_page = 0,
                              .page_bytes = 64000,
                              .highest_colour = 255,
                              .default_foreground = 15,
                              .bits_per_pixel = 8,
                              .bytes_per_row = 320,
                              .aspect = 213,
                              .inverse_aspect = 307};

}  // namespace

// Returns a pointer to a constant that lives as long as the program, or null. set_screen_mode
// turns null into an illegal function call, while start_up and restore_display dereference the
// result directly, so a build must carry the startup mode.
const DisplayMode* find_mode(Build build, int number, int columns) {
  if (!carries_mode(build, number)) return nullptr;
  switch (number) {
    // Any width but 40 selects 80 columns.
    case 0: return columns == 40 ? &kText40 : &kText80;
    case 2: return &kMode2;
    case 13: return &kMode13;
    default: return nullptr;
  }
}

}  // namespace quib::machine::screen
