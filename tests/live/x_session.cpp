/*
 * Runs a live program against a private X server and looks at it from outside. XServer starts Xvfb
 * and learns its display number; a Launch whose environment names that display is then run by a
 * Process; XClient connects to the same server to find the program's window by title and act on
 * it. The photograph functions find the window in the same way, let xwd write it to a file and
 * decode that into RGB bytes. Waiting is mostly done by polling against a steady-clock deadline,
 * with the condition looked at before the clock, so even a zero timeout gets one look.
 */
#include "x_session.h"

#include <gtest/gtest.h>
// After gtest: Xlib defines macros (None, Bool, Status) that would clash with it.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace quib::test {

namespace {

// The test's own Launch as the tests' launcher takes it.
pid_t start(const Launch& launch) {
  // An empty map leaves whole_environment unset instead of passing on an environment with nothing
  // in it.
  ChildSettings settings;
  settings.directory = launch.directory;
  if (!launch.environment.empty()) settings.whole_environment = launch.environment;
  return start_child(launch.argv, {launch.stdin_path, launch.stdout_path, launch.stderr_path},
                     settings);
}

// The header keeps the connection as void*, so files that include it do not get Xlib's macros;
// this turns it back.
Display* x(void* display) { return static_cast<Display*>(display); }

// Windows come and go while the tests look through the tree (SDL makes and drops some of its
// own), so a request may name a window that is already gone. Xlib's default handler would end
// the whole test program for that; here the request simply fails and the search goes on.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// Goes depth first, a window before its children, and returns the first match. A window that
// vanishes midway makes its requests fail, which counts as no match there.
std::optional<Window> search(Display* d, Window at, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(d, at, &name) != 0 && name != nullptr) {
    // The live window's title goes on with the scene and the time: "QUIB_FIN - opening - ...".
    const std::string found(name);
    // The added space keeps a longer word from matching: "QUIB" finds "QUIB - opening" but not
    // "QUIB_FIN".
    const bool match = found == title || found.starts_with(title + " ");
    XFree(name);
    // The title alone is not enough: IsViewable means that the window and all its ancestors are
    // mapped. A titled window that is not viewable yet is passed over and its children are
    // searched.
    XWindowAttributes attributes{};
    if (match && XGetWindowAttributes(d, at, &attributes) != 0 &&
        attributes.map_state == IsViewable)
      return at;
  }
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(d, at, &root, &parent, &children, &count) == 0) return std::nullopt;
  std::optional<Window> found;
  for (unsigned int i = 0; i < count && !found; ++i) found = search(d, children[i], title);
  // Xlib allocates the list, and leaves it null for a window without children.
  if (children != nullptr) XFree(children);
  return found;
}

std::uint32_t big_endian(const std::uint8_t* p) {
  // Each byte is widened before its shift, since a plain byte would become a signed int and 0x80
  // or more shifted by 24 would reach its sign bit. Bytes 00 00 05 00 give 1280.
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

// Counts the zero bits below a colour mask: 0x00FF0000 gives 16, 0x000000FF gives 0. The test for
// zero is what ends the loop on an empty mask.
int shift_of(std::uint32_t mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

}  // namespace

XServer::XServer() {
  int ready[2];
  if (::pipe(ready) != 0) throw std::runtime_error("pipe");
  // Xvfb writes the display number it chose to the pipe once clients can connect.
  // Its messages go to a file of its own: a server that outlived a crashed test program must
  // not hold the test runner's output pipe open.
  Launch quiet;
  // Xvfb is told the descriptor by number, which relies on the pipe's write end being inherited by
  // the child.
  quiet.argv = {"Xvfb",      "-displayfd", std::to_string(ready[1]), "-screen", "0", "1280x1024x24",
                "-nolisten", "tcp"};
  const std::filesystem::path log = folder_ / "xvfb.log";
  quiet.stderr_path = log;
  // The parent's copy of the write end is closed straight after the start and before the read. The
  // read sees the end of the pipe only when no writer is left, so with that copy open a server
  // that died early would block it for good.
  pid_ = start(quiet);
  ::close(ready[1]);
  std::string number;
  char c = 0;
  while (::read(ready[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(ready[0]);
  // No digits means that the pipe closed before a number came. The log has to go into the message
  // now, as its folder is removed with the object.
  if (number.empty()) throw std::runtime_error("Xvfb did not start: " + read_text(log));
  // The digits "73" become the display name ":73".
  display_ = ":" + number;
}

XServer::~XServer() {
  // The server is waited for here because folder_, which holds its log, is destroyed only after
  // this body has run.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    wait_for_end(pid_, 5000ms);
  }
}

Process::Process(const Launch& launch) : pid_(start(launch)) {}

Process::~Process() {
  // A stored status means that wait() has already seen the end; the pid may belong to another
  // process by then, so no signal is sent.
  if (!status_) {
    ::kill(pid_, SIGKILL);
    wait_for_end(pid_, 5000ms);
  }
}

void Process::send(int signal_number) const { ::kill(pid_, signal_number); }

// The status is kept once known, so later calls return it at once. A timeout stores nothing, and
// the caller can wait again.
std::optional<int> Process::wait(std::chrono::milliseconds timeout) {
  if (!status_) status_ = wait_for_end(pid_, timeout);
  return status_;
}

// A signal sent before the program has installed its handler would have its default effect, often
// ending the program, so tests call this before send().
bool Process::wait_until_catching(int signal_number, std::chrono::milliseconds timeout) const {
  const auto until = std::chrono::steady_clock::now() + timeout;
  const auto status = std::filesystem::path("/proc") / std::to_string(pid_) / "status";
  while (true) {
    // SigCgt: the signals the process catches, as a hexadecimal mask of bit (number - 1).
    std::istringstream lines(read_text(status));
    // For SIGTERM, number 15, bit 14 is tested, which is 0x4000 in the mask. If the status file
    // cannot be read there are no lines, and the polling goes on to the deadline.
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("SigCgt:", 0) == 0 &&
          (std::stoull(line.substr(7), nullptr, 16) >> (signal_number - 1) & 1) != 0)
        return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(1ms);
  }
}

XClient::XClient(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
  // Xlib has one error handler for the whole process, not one for each connection, so this stays
  // in force after the client is gone.
  XSetErrorHandler(ignore_x_error);
  // Throwing from the constructor keeps the destructor from running, so XCloseDisplay never gets
  // the null pointer.
  if (display_ == nullptr) throw std::runtime_error("cannot open X display " + display);
}

XClient::~XClient() { XCloseDisplay(x(display_)); }

std::optional<unsigned long> XClient::find_window(const std::string& title,
                                                  std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (auto w = search(x(display_), DefaultRootWindow(x(display_)), title)) return *w;
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
}

// A window that is already gone makes the request return 0, so it reads as not viewable.
bool XClient::viewable(unsigned long window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(x(display_), window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

// Only asks: the program gets the message and decides itself what to do, unlike with destroy() and
// kill_owner().
void XClient::request_close(unsigned long window) {
  Display* d = x(display_);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  // Format 32 makes Xlib take the data from the array of longs, data.l.
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window,
  // whatever events it has selected.
  XSendEvent(d, window, False, NoEventMask, &event);
  // Requests wait in Xlib's buffer; with no reply to read here, nothing else would push this one
  // out.
  XFlush(d);
}

namespace {

// Queues one synthetic key event; the caller flushes. Sent events do not change the server's own
// record of held keys, so `state` must name the modifiers held just before this event.
void send_key(Display* d, Window window, KeySym key, int type, unsigned int state) {
  XEvent event{};
  event.xkey.type = type;
  event.xkey.display = d;
  event.xkey.window = window;
  event.xkey.root = DefaultRootWindow(d);
  event.xkey.time = CurrentTime;
  event.xkey.same_screen = True;
  event.xkey.state = state;
  event.xkey.keycode = XKeysymToKeycode(d, key);
  XSendEvent(d, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
}

}  // namespace

void XClient::resize(unsigned long window, int width, int height) {
  Display* d = x(display_);
  XResizeWindow(d, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFlush(d);
}

void XClient::destroy(unsigned long window) {
  XDestroyWindow(x(display_), window);
  XFlush(x(display_));
}

// Closes the connection of the client that created the window, so its other windows normally go
// too; destroy() leaves that connection open.
void XClient::kill_owner(unsigned long window) {
  XKillClient(x(display_), window);
  XFlush(x(display_));
}

void XClient::press(unsigned long window, unsigned long key) {
  Display* d = x(display_);
  // The server refuses focus to a window that is not viewable, and the error handler passes over
  // that, so find the window first.
  XSetInputFocus(d, window, RevertToParent, CurrentTime);
  send_key(d, window, key, KeyPress, 0);
  send_key(d, window, key, KeyRelease, 0);
  XFlush(d);
}

void XClient::press_with_control(unsigned long window, unsigned long key) {
  Display* d = x(display_);
  XSetInputFocus(d, window, RevertToParent, CurrentTime);
  // Control's own press carries no modifier, as the state is that from before the event; its
  // release still carries ControlMask.
  send_key(d, window, XK_Control_L, KeyPress, 0);
  send_key(d, window, key, KeyPress, ControlMask);
  send_key(d, window, key, KeyRelease, ControlMask);
  send_key(d, window, XK_Control_L, KeyRelease, ControlMask);
  XFlush(d);
}

void XClient::press_with_control_and_shift(unsigned long window, unsigned long key) {
  Display* d = x(display_);
  XSetInputFocus(d, window, RevertToParent, CurrentTime);
  // The keys nest: Shift goes down after Control and comes up before it, so Shift's release
  // carries both masks and Control's only its own.
  send_key(d, window, XK_Control_L, KeyPress, 0);
  send_key(d, window, XK_Shift_L, KeyPress, ControlMask);
  send_key(d, window, key, KeyPress, ControlMask | ShiftMask);
  send_key(d, window, key, KeyRelease, ControlMask | ShiftMask);
  send_key(d, window, XK_Shift_L, KeyRelease, ControlMask | ShiftMask);
  send_key(d, window, XK_Control_L, KeyRelease, ControlMask);
  XFlush(d);
}

std::string XClient::title(unsigned long window) {
  Display* d = x(display_);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::string text;
  // The length is in 32-bit units, so up to 4096 bytes are read. A missing property or one of
  // another type gives an empty string. This is not the property that find_window reads, which is
  // WM_NAME through XFetchName.
  if (XGetWindowProperty(d, window, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr) {
    text.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
  }
  return text;
}

machine::ScreenPicture photograph_window(const std::string& display, const std::string& title) {
  const TempFolder folder;
  const std::filesystem::path file = folder / "window.xwd";
  // The client lasts only for this statement; the window's id is valid across the server, so xwd
  // can use it over its own connection.
  const auto window = XClient(display).find_window(title, 5000ms);
  if (!window) throw std::runtime_error("no window to photograph: " + title);
  const pid_t pid = start_child({"xwd", "-display", display, "-id", std::to_string(*window),
                                 "-silent", "-out", file.string()},
                                {.error = folder / "xwd.log"});
  if (wait_for_child(pid, 10.0) != 0)
    throw std::runtime_error("xwd failed: " + read_text(folder / "xwd.log"));
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> d((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
  // The 25 header fields of 4 bytes take 100 bytes, so after this check field() stays inside the
  // file for the indices used below.
  if (d.size() < 100) throw std::runtime_error("xwd wrote no picture");
  // The XWD header: 25 big-endian 32-bit fields.
  auto field = [&d](int i) { return big_endian(&d[static_cast<std::size_t>(i) * 4]); };
  const std::uint32_t header_size = field(0), width = field(4), height = field(5),
                      byte_order = field(7), bits_per_pixel = field(11), bytes_per_line = field(12),
                      red_mask = field(14), green_mask = field(15), blue_mask = field(16),
                      colours = field(19);
  if (bits_per_pixel != 32) throw std::runtime_error("xwd: not a 32-bit picture");
  // The pixels follow the header and a table of 12-byte colour entries: a 110-byte header with 256
  // entries puts them at 3182.
  const std::size_t data = header_size + colours * 12;
  if (d.size() < data + static_cast<std::size_t>(bytes_per_line) * height)
    throw std::runtime_error("xwd: short file");
  machine::ScreenPicture p;
  p.width = static_cast<int>(width);
  p.height = static_cast<int>(height);
  p.rgb.reserve(static_cast<std::size_t>(width) * height * 3);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t xx = 0; xx < width; ++xx) {
      // Rows are bytes_per_line apart, which may be more than width * 4. With 5120 bytes a line,
      // pixel (3, 2) starts 10252 bytes into the pixels.
      const std::uint8_t* b = &d[data + y * bytes_per_line + xx * 4];
      // Byte order 0 means that the lowest byte comes first; otherwise the pixel is read like the
      // header fields.
      const std::uint32_t v = byte_order == 0
                                  ? (std::uint32_t{b[3]} << 24 | std::uint32_t{b[2]} << 16 |
                                     std::uint32_t{b[1]} << 8 | b[0])
                                  : big_endian(b);
      // With the mask 0xFF0000, a pixel 0x336699 gives red 0x33. The masks are taken to be eight
      // bits wide; nothing scales a narrower one.
      p.rgb.push_back(static_cast<std::uint8_t>((v & red_mask) >> shift_of(red_mask)));
      p.rgb.push_back(static_cast<std::uint8_t>((v & green_mask) >> shift_of(green_mask)));
      p.rgb.push_back(static_cast<std::uint8_t>((v & blue_mask) >> shift_of(blue_mask)));
    }
  }
  return p;
}

// A file that cannot be opened gives an empty string, not an error; the polling functions count on
// that while the file does not exist yet.
std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::string wait_for_text(const std::filesystem::path& file, const std::string& text,
                          std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // The whole file is read again each time, so a text that arrives in two writes is still found.
    std::string content = read_text(file);
    if (content.find(text) != std::string::npos || std::chrono::steady_clock::now() >= until)
      return content;
    std::this_thread::sleep_for(50ms);
  }
}

std::uintmax_t size_or_zero(const std::filesystem::path& file) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  // On an error file_size returns the largest value of its type, which wait_for_size would take
  // for a file long enough.
  return ec ? 0 : size;
}

bool wait_for_size(const std::filesystem::path& file, std::uintmax_t bytes,
                   std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (size_or_zero(file) >= bytes) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(10ms);
  }
}

machine::ScreenPicture photograph_window_when(
    const std::string& display, const std::string& title,
    const std::function<bool(const machine::ScreenPicture&)>& wanted,
    std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // Each try looks for the window anew and throws if there is none. The clock is read only
    // between tries, so a slow photograph can run past the timeout.
    machine::ScreenPicture shot = photograph_window(display, title);
    if (wanted(shot) || std::chrono::steady_clock::now() >= until) return shot;
    std::this_thread::sleep_for(50ms);
  }
}

std::vector<std::int16_t> read_raw_samples(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::int16_t> samples;
  unsigned char two[2];
  // A single byte left at the end fails the read and is dropped. The low byte comes first: FE FF
  // is 65534, stored as -2.
  while (in.read(reinterpret_cast<char*>(two), 2))
    samples.push_back(static_cast<std::int16_t>(two[0] | (two[1] << 8)));
  return samples;
}

std::filesystem::path fresh_folder(const std::string& name) {
  static int counter = 0;
  // There is no current test outside a running one, hence "any". A parameterised test's name
  // contains a slash, which makes one more folder level here.
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                 ("quib-live-" + std::to_string(::getpid())) /
                                 (std::string(test != nullptr ? test->name() : "any") + "-" + name +
                                  "-" + std::to_string(counter++));
  // An earlier program may have had the same process number and left a folder of this name.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  if (std::filesystem::is_directory(folder))
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      found.push_back(entry.path());
  // A directory is listed in no set order, so the sort makes the result repeatable.
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace quib::test
