/*
 * Turns the visual page of text memory into strings, characters as UTF-8 and attributes as hex
 * digits. Both row functions hand a small callback to one shared cell walk, which refuses graphics
 * modes, and the final text joins their results. Nothing in the machine is changed.
 */
#include "machine/screen/text_dump.h"

#include "machine/run_time_error.h"
#include "machine/screen/cp437.h"

namespace quib::machine::screen {

namespace {

// Writes one to three bytes, so c must not exceed U+FFFF. For example, U+2588 becomes E2 96 88.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Calls `cell(row, code, attribute)` for every cell of the page shown, row by row from 0.
template <class Cell>
void each_cell(const Machine& m, Cell&& cell) {
  const DisplayState& d = m.display;
  if (d.mode.kind == ModeKind::graphics) throw RunTimeError(error::kIllegalFunctionCall);
  const auto page = static_cast<std::size_t>(d.visual_page) * d.mode.page_bytes;
  for (int row = 0; row < d.mode.rows; ++row)
    for (int column = 0; column < d.mode.columns; ++column) {
      // On page 1 with 80 columns, row 2, column 5 lies at 4096 + 165 * 2 = 4426.
      const std::size_t at = page + static_cast<std::size_t>(row * d.mode.columns + column) * 2;
      cell(row, m.video.b800[at], m.video.b800[at + 1]);
    }
}

}  // namespace

std::vector<std::string> text_rows(const Machine& m) {
  std::vector<std::string> rows(static_cast<std::size_t>(m.display.mode.rows));
  each_cell(m, [&](int row, std::uint8_t code, std::uint8_t) {
    append_utf8(rows[static_cast<std::size_t>(row)], kCp437ToUnicode[code]);
  });
  return rows;
}

std::vector<std::string> attribute_rows(const Machine& m) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::vector<std::string> rows(static_cast<std::size_t>(m.display.mode.rows));
  each_cell(m, [&](int row, std::uint8_t, std::uint8_t attribute) {
    std::string& out = rows[static_cast<std::size_t>(row)];
    // High digit first: attribute 0x1F gives "1f", so an 80-column row has 160 digits.
    out += kHex[attribute >> 4];
    out += kHex[attribute & 0x0F];
  });
  return rows;
}

std::string final_text(const Machine& m) {
  // Must come first, since text_rows throws in a graphics mode.
  if (m.display.mode.kind == ModeKind::graphics) return "graphics\n";
  std::string out;
  for (const std::string& row : text_rows(m)) out += row + '\n';
  out += '\n';
  for (const std::string& row : attribute_rows(m)) out += row + '\n';
  return out;
}

}  // namespace quib::machine::screen
