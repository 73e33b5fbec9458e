#pragma once
// A machine on a headless host whose console can wait for a key, with readers of text video
// memory that follow the documented cell layout rather than the code under test.
#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "machine/machine.h"
#include "machine/run_time_error.h"
#include "machine/screen/display.h"
#include "platform/headless/headless_host.h"
#include "tests/support/run_time_errors.h"

namespace quib::machine::screen::test {

// Input from the console (so the error report waits for a key), output as the settings say.
class KeyHost : public platform::HeadlessHost {
 public:
  using HeadlessHost::HeadlessHost;
  bool stdin_redirected() const override { return stdin_is_redirected; }
  void wait_for_key() override {
    ++keys_waited;
    if (on_key) on_key();
  }

  bool stdin_is_redirected = false;
  int keys_waited = 0;
  std::function<void()> on_key;  // sees the machine while the key wait is on
};

inline platform::HeadlessSettings redirected_output(bool redirected) {
  platform::HeadlessSettings settings;
  settings.stdout_redirected = redirected;
  return settings;
}

struct Bench {
  explicit Bench(Build build = Build::vga, bool stdout_redirected = false)
      : host(redirected_output(stdout_redirected)), m(host, build) {}
  KeyHost host;
  Machine m;
};

// The cell at (row, column), both from 1, of text page `page`: character, then attribute.
inline std::size_t cell_offset(const Machine& m, int row, int column, int page = 0) {
  const auto& mode = m.display.mode;
  return static_cast<std::size_t>(page) * mode.page_bytes +
         static_cast<std::size_t>((row - 1) * mode.columns + column - 1) * 2;
}

// The character codes of a text row as bytes.
inline std::string row_text(const Machine& m, int row, int page = 0) {
  std::string out;
  for (int column = 1; column <= m.display.mode.columns; ++column)
    out += static_cast<char>(m.video.b800[cell_offset(m, row, column, page)]);
  return out;
}

inline std::uint8_t attribute_at(const Machine& m, int row, int column) {
  return m.video.b800[cell_offset(m, row, column) + 1];
}

inline std::string padded(std::string text, int columns) {
  text.resize(static_cast<std::size_t>(columns), ' ');
  return text;
}

// A machine in 40-column text, as the VGA build's crash screen has it.
struct Text40 : Bench {
  Text40() {
    set_screen_mode(m, 13);
    set_screen_mode(m, 0);
  }
};

inline void expect_cursor(const Machine& m, int row, int column) {
  EXPECT_EQ(m.display.cursor.row, row);
  EXPECT_EQ(m.display.cursor.column, column);
}

using quib::test::error_of;

}  // namespace quib::machine::screen::test
