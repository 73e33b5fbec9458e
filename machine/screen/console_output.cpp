// The system's console: a teletype at the hardware cursor of the active page. Unlike the text
// operations it knows no viewport and no fit rule: it wraps right after the last column and
// scrolls the whole screen, in graphics modes over whatever is drawn there.
#include "machine/screen/private/console_output.h"

#include "machine/screen/private/video_services.h"

namespace quib::machine::screen {

namespace {

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;

// The console's own colour in the graphics modes: the brightest of the default palettes.
std::uint8_t console_colour(const DisplayState& d) { return d.mode.bits_per_pixel == 1 ? 1 : 15; }

class Teletype {
 public:
  explicit Teletype(Machine& m) : m_(m), d_(m.display), at_(hardware_cursor(m.display)) {}
  ~Teletype() { d_.cursor = at_; }
  Teletype(const Teletype&) = delete;
  Teletype& operator=(const Teletype&) = delete;

  void put(std::uint8_t code) {
    switch (code) {
      case kCarriageReturn: at_.column = 1; break;
      case kLineFeed: line_feed(); break;
      case kBackspace:
        if (at_.column > 1) --at_.column;
        break;
      default: glyph(code);
    }
  }

 private:
  void line_feed() {
    if (at_.row < d_.mode.rows)
      ++at_.row;
    else
      scroll_rows_up(m_, 1, d_.mode.rows, kSystemAttribute);
  }

  void glyph(std::uint8_t code) {
    if (is_graphics(d_)) {
      write_character(m_, at_.row, at_.column, code, console_colour(d_));
    } else {
      // A text-mode teletype leaves the cell's attribute as it finds it.
      const auto cell =
          static_cast<std::size_t>(d_.active_page) * d_.mode.page_bytes +
          static_cast<std::size_t>((at_.row - 1) * d_.mode.columns + at_.column - 1) * 2;
      write_character(m_, at_.row, at_.column, code, m_.video.b800[cell + 1]);
    }
    if (++at_.column > d_.mode.columns) {
      at_.column = 1;
      line_feed();
    }
  }

  Machine& m_;
  DisplayState& d_;
  TextCursor at_;
};

}  // namespace

void console_write(Machine& m, std::string_view bytes) {
  if (m.display.output_redirected) {
    m.host.write_stdout(bytes);
    return;
  }
  Teletype teletype(m);
  for (const char c : bytes) teletype.put(static_cast<std::uint8_t>(c));
}

}  // namespace quib::machine::screen
