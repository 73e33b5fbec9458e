#pragma once
// What the live programs' tests need around them: a private X server (Xvfb), the program
// started as a separate process with its own environment and standard streams, an X client
// that finds its window, closes it or types into it, and the X tool that photographs it.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "machine/host.h"
#include "tests/support/program_output.h"
#include "tests/support/temp_folder.h"

namespace quib::test {

using namespace std::chrono_literals;

// An Xvfb server on a display number of its own choosing, for the life of the object.
class XServer {
 public:
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  const std::string& display() const { return display_; }  // ":N"

 private:
  TempFolder folder_;  // where its log goes
  pid_t pid_ = -1;
  std::string display_;
};

struct Launch {
  std::vector<std::string> argv;
  std::filesystem::path directory = ".";
  std::map<std::string, std::string> environment;  // the whole environment of the process
  // An empty path leaves that descriptor closed.
  std::filesystem::path stdin_path = "/dev/null";
  std::filesystem::path stdout_path = "/dev/null";
  std::filesystem::path stderr_path = "/dev/null";
};

class Process {
 public:
  explicit Process(const Launch& launch);
  ~Process();  // kills it if it still runs
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  void send(int signal_number) const;
  // Waits until the process has a handler of its own for the signal; whether it has.
  bool wait_until_catching(int signal_number, std::chrono::milliseconds timeout) const;
  // The exit status once it has ended within `timeout` (128 + n for a signal n), else nothing.
  std::optional<int> wait(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// A connection to the X server, for what a window manager or a person would do.
class XClient {
 public:
  explicit XClient(const std::string& display);
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  // The viewable top-level window of that title (or whose title goes on from it after a
  // space), once there is one within `timeout`.
  std::optional<unsigned long> find_window(const std::string& title,
                                           std::chrono::milliseconds timeout);
  bool viewable(unsigned long window);
  void request_close(unsigned long window);  // WM_DELETE_WINDOW, as a title bar's close button
  void press(unsigned long window, unsigned long key);  // an X keysym
  // As a person dragging the window's border would (the test's X server has no window
  // manager, so the size is the window's at once).
  void resize(unsigned long window, int width, int height);
  // What another client may do to the window: destroy it, or cut its owner's connection to
  // the display (XKillClient, as xkill does).
  void destroy(unsigned long window);
  void kill_owner(unsigned long window);
  // Ctrl+F5, Ctrl+F6 and the like: the Control key held while `key` (an X keysym) is pressed.
  void press_with_control(unsigned long window, unsigned long key);
  // The same with Shift held too.
  void press_with_control_and_shift(unsigned long window, unsigned long key);
  // The window's title, as window managers read it (UTF-8).
  std::string title(unsigned long window);

 private:
  void* display_ = nullptr;
};

// How long a test waits at most for a program to get somewhere: far longer than it takes on a
// busy machine, so that only a program that never gets there fails.
inline constexpr std::chrono::milliseconds kGetsThereWithin = 60s;

// The window's picture as `xwd` takes it (the window found as find_window finds it).
machine::ScreenPicture photograph_window(const std::string& display, const std::string& title);
// Photographs the window until `wanted` holds for the picture or `timeout` has passed; the
// last photograph either way.
machine::ScreenPicture photograph_window_when(
    const std::string& display, const std::string& title,
    const std::function<bool(const machine::ScreenPicture&)>& wanted,
    std::chrono::milliseconds timeout);

// Waits until the file holds `text`; returns its content either way.
std::string wait_for_text(const std::filesystem::path& file, const std::string& text,
                          std::chrono::milliseconds timeout);
// The file's size; 0 while there is none.
std::uintmax_t size_or_zero(const std::filesystem::path& file);
// Waits until the file holds at least `bytes`; whether it does.
bool wait_for_size(const std::filesystem::path& file, std::uintmax_t bytes,
                   std::chrono::milliseconds timeout);
std::string read_text(const std::filesystem::path& file);

// The files in a folder, in order of their names; none when there is no such folder.
std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder);

// 16-bit mono samples of the disk audio driver's raw file (WAV files: read_wav).
std::vector<std::int16_t> read_raw_samples(const std::filesystem::path& file);

// A fresh empty folder named after the test, under this test program's own temporary folder:
// for what a failed test leaves to look at, which its owner removes once the test has passed
// (a TempFolder goes whatever happened).
std::filesystem::path fresh_folder(const std::string& name);

}  // namespace quib::test
