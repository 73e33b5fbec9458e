#pragma once
// A headless Wayland compositor of the test's own (sway on its headless back end, drawn by
// pixman, with a seat but no input devices), in a runtime folder of its own, for the life of
// the object; and what a person would do there: type on a keyboard, close or fullscreen a
// window, read its title, photograph the screen. The compositor refuses to run as root: a
// test run by root runs it as an unprivileged user made for the purpose (kQuibTestUser).
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/host.h"
#include "x_session.h"

namespace quib::test {

// The user that the compositor runs as when the tests run as root.
inline constexpr const char* kQuibTestUser = "quib-test";

// The tests on Wayland start with this: they are skipped, saying why, where there can be no
// session (a tool missing, or no user for the compositor).
#define QUIB_NEEDS_WAYLAND()                                          \
  do {                                                                \
    if (const auto why = ::quib::test::WaylandSession::unavailable()) \
      GTEST_SKIP() << "no Wayland session for the test: " << *why;    \
  } while (false)

class WaylandSession {
 public:
  // Why there can be no session here, if there cannot; made once, the user too.
  static std::optional<std::string> unavailable();

  struct Setup {
    int scale = 1;  // of the output, a whole number
    int width = 1280;
    int height = 1024;
    bool xwayland = false;  // an X server for X programs, as a desktop has
  };
  // One headless output of `width` x `height` pixels, each window on it without borders or a
  // title bar, so that a window alone fills the output.
  WaylandSession() : WaylandSession(Setup{}) {}
  explicit WaylandSession(const Setup& setup);
  ~WaylandSession();
  WaylandSession(const WaylandSession&) = delete;
  WaylandSession& operator=(const WaylandSession&) = delete;

  // What a program needs in its environment to open its windows here, through SDL.
  std::map<std::string, std::string> client_environment() const;
  // With XWayland: what a desktop's programs have, both displays and no choice of SDL's, which
  // then opens the window through X.
  std::map<std::string, std::string> desktop_environment() const;
  // The compositor, to kill as a crash would.
  Process& compositor() { return *compositor_; }

  struct View {
    std::string title;
    bool fullscreen = false;
    bool through_x = false;                   // an X window, shown through XWayland
    int x = 0, y = 0, width = 0, height = 0;  // where on the output, in its logical units
  };
  // The window of that title (or whose title goes on from it after a space), once there is one
  // within `timeout`.
  std::optional<View> find_view(const std::string& title, std::chrono::milliseconds timeout) const;
  // Waits until the window's title holds `text`; the title either way.
  std::string wait_for_title(const std::string& title, const std::string& text,
                             std::chrono::milliseconds timeout) const;

  // A key (an XKB key name, as "F6", "Right", "space") pressed and let go on the focused
  // window, with Control, and Shift, held around it as asked.
  void press(const std::string& key, bool control = false, bool shift = false) const;
  // As the title bar's close button would: the compositor asks the window to close.
  void close(const std::string& title) const;
  // As a person dragging its border would: the window floats, at that size in logical units.
  void resize(const std::string& title, int width, int height) const;
  // The whole output as the compositor drew it, in pixels; or the part of it a view covers.
  machine::ScreenPicture photograph() const;
  machine::ScreenPicture photograph(const View& view) const;

 private:
  // Runs one of the compositor's tools to its end; its standard output.
  std::string run_tool(std::vector<std::string> argv) const;
  std::map<std::string, std::string> tool_environment() const;
  machine::ScreenPicture take_photograph(const std::vector<std::string>& where) const;

  std::filesystem::path folder_;   // the compositor's configuration and log
  std::filesystem::path runtime_;  // its runtime folder
  std::filesystem::path socket_;   // the compositor's Wayland socket
  std::filesystem::path ipc_;      // and its control socket
  std::string x_display_;          // XWayland's, if asked for
  std::unique_ptr<Process> compositor_;
  std::unique_ptr<Process> keyboard_;
};

}  // namespace quib::test
