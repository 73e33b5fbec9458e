#include "wayland_session.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "media/png_file.h"

namespace quib::test {

namespace {

// A key that no program here takes: what the keyboard held open types first.
constexpr const char* kHarmlessKey = "F24";
// Long enough to outlast any test, in milliseconds.
constexpr const char* kForeverMs = "2000000000";

bool on_path(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::string rest = path != nullptr ? path : "/usr/bin:/bin";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::filesystem::path folder = rest.substr(0, colon);
    if (::access((folder / tool).c_str(), X_OK) == 0) return true;
    if (colon == std::string::npos) break;
    rest = rest.substr(colon + 1);
  }
  return false;
}

std::string path_variable() {
  const char* path = std::getenv("PATH");
  return path != nullptr ? path : "/usr/bin:/bin";
}

struct Owner {
  uid_t uid = 0;
  gid_t gid = 0;
  bool other_user = false;  // the compositor runs as kQuibTestUser, not as us
};

std::optional<Owner> test_user() {
  if (const passwd* user = ::getpwnam(kQuibTestUser))
    return Owner{user->pw_uid, user->pw_gid, true};
  return std::nullopt;
}

// Made once, by root: a system user with a group of its own, no home and no login. Test
// programs running side by side may each try at once; one of them wins.
std::optional<std::string> make_test_user() {
  const std::string useradd =
      ::access("/usr/sbin/useradd", X_OK) == 0 ? "/usr/sbin/useradd" : "useradd";
  std::string why;
  for (int attempt = 0; attempt < 50 && !test_user(); ++attempt) {
    Launch launch;
    launch.argv = {useradd,      "--system",     "--user-group", "--no-create-home",
                   "--home-dir", "/nonexistent", "--shell",      "/usr/sbin/nologin",
                   kQuibTestUser};
    launch.environment = {{"PATH", path_variable()}};
    const TempFolder folder;
    const std::filesystem::path log = folder / "useradd.txt";
    launch.stderr_path = log;
    try {
      Process add(launch);
      const bool made = add.wait(30s) == 0;
      why = read_text(log);
      if (made) break;
    } catch (const std::exception& e) {
      why = e.what();
    }
    std::this_thread::sleep_for(100ms);  // another program's useradd holds the user database
  }
  if (test_user()) return std::nullopt;
  return "cannot make the user " + std::string(kQuibTestUser) + " for the compositor: " + why;
}

std::optional<std::string> find_unavailable() {
  for (const char* tool : {"sway", "swaymsg", "grim", "wtype", "Xwayland", "xhost"})
    if (!on_path(tool))
      return std::string(tool) + " is not installed (scripts/setup.sh installs it)";
  if (::geteuid() != 0) return std::nullopt;  // the compositor runs as us
  if (!on_path("setpriv")) return std::string("setpriv is not installed");
  return make_test_user();
}

std::optional<nlohmann::json> find_node(const nlohmann::json& node, const std::string& title) {
  if (node.contains("pid") && node.value("name", nlohmann::json()).is_string()) {
    const std::string name = node["name"];
    if (name == title || name.starts_with(title + " ")) return node;
  }
  for (const char* children : {"nodes", "floating_nodes"})
    if (node.contains(children))
      for (const auto& child : node[children])
        if (auto found = find_node(child, title)) return found;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> WaylandSession::unavailable() {
  static std::once_flag once;
  static std::optional<std::string> why;
  std::call_once(once, [] { why = find_unavailable(); });
  return why;
}

WaylandSession::WaylandSession(const Setup& setup) {
  if (const auto why = unavailable()) throw std::runtime_error(*why);
  folder_ = fresh_folder("wayland");
  // Short, for the sockets' addresses (a little over 100 bytes at most), and private: in /tmp
  // itself rather than a TempFolder in TMPDIR, which may be a long way down.
  char runtime[] = "/tmp/quib-wayland-XXXXXX";
  if (::mkdtemp(runtime) == nullptr) throw std::runtime_error("cannot make a runtime folder");
  runtime_ = runtime;
  Owner owner{::geteuid(), ::getegid(), false};
  if (::geteuid() == 0) owner = *test_user();
  if (owner.other_user && ::chown(runtime_.c_str(), owner.uid, owner.gid) != 0)
    throw std::runtime_error("cannot give the runtime folder to " + std::string(kQuibTestUser));

  const std::filesystem::path config = folder_ / "sway.conf";
  const std::filesystem::path x_display_file = runtime_ / "x-display";
  {
    std::ofstream out(config);
    out << "output HEADLESS-1 resolution " << setup.width << "x" << setup.height << " scale "
        << setup.scale << "\n"
        << "default_border none\n"
        << "default_floating_border none\n";
    // XWayland lets in only its own user's programs: ours too, once it is there.
    if (setup.xwayland)
      out << "xwayland force\n"
          << "exec sh -c 'xhost +si:localuser:" << ::getpwuid(::geteuid())->pw_name
          << " >/dev/null && printf %s \"$DISPLAY\" > " << x_display_file.string() << "'\n";
    else
      out << "xwayland disable\n";
  }
  ::chmod(config.c_str(), 0644);
  // XWayland's socket goes where X servers keep theirs; made as any X server run by root would
  // make it, should the compositor's user be the first.
  if (setup.xwayland && ::geteuid() == 0 && ::mkdir("/tmp/.X11-unix", 01777) == 0)
    ::chmod("/tmp/.X11-unix", 01777);

  Launch launch;
  if (owner.other_user)
    launch.argv = {"setpriv", "--reuid=" + std::to_string(owner.uid),
                   "--regid=" + std::to_string(owner.gid), "--clear-groups", "--"};
  for (const char* word : {"sway", "-c"}) launch.argv.emplace_back(word);
  launch.argv.push_back(config.string());
  launch.stderr_path = folder_ / "sway.log";
  launch.environment = {
      {"PATH", path_variable()},
      {"HOME", runtime_.string()},
      {"XDG_RUNTIME_DIR", runtime_.string()},
      // No display hardware and no input devices: a seat all the same, and pixman to draw.
      {"WLR_BACKENDS", "headless"},
      {"WLR_LIBINPUT_NO_DEVICES", "1"},
      {"WLR_RENDERER", "pixman"},
  };
  compositor_ = std::make_unique<Process>(launch);

  // Ready once both sockets are there and the output answers.
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (true) {
    if (compositor_->wait(0ms))
      throw std::runtime_error("sway ended at its start: " + read_text(folder_ / "sway.log"));
    if (socket_.empty() || ipc_.empty()) {
      for (const auto& path : files_in(runtime_)) {
        const std::string name = path.filename().string();
        if (name.starts_with("wayland-") && !name.ends_with(".lock")) socket_ = path;
        if (name.starts_with("sway-ipc.")) ipc_ = path;
      }
    } else {
      try {
        if (run_tool({"swaymsg", "-t", "get_outputs"}).find("HEADLESS-1") != std::string::npos)
          break;
      } catch (const std::exception&) {
        // not answering yet
      }
    }
    if (std::chrono::steady_clock::now() >= until)
      throw std::runtime_error("sway did not start: " + read_text(folder_ / "sway.log"));
    std::this_thread::sleep_for(20ms);
  }

  if (setup.xwayland) {
    const auto x_until = std::chrono::steady_clock::now() + 20s;
    while ((x_display_ = read_text(x_display_file)).empty()) {
      if (std::chrono::steady_clock::now() >= x_until)
        throw std::runtime_error("XWayland did not start: " + read_text(folder_ / "sway.log"));
      std::this_thread::sleep_for(20ms);
    }
  }

  // SDL takes the keymap of a keyboard that joins the seat while it runs; a virtual keyboard
  // joins without one, which SDL does not survive. One keyboard held open from the start,
  // having typed once, is the seat's before the program is; the keyboards that type later
  // join a seat that already has a keyboard.
  Launch keyboard;
  keyboard.argv = {"wtype", "-k", kHarmlessKey, "-s", kForeverMs};
  for (const auto& [name, value] : tool_environment()) keyboard.environment[name] = value;
  keyboard_ = std::make_unique<Process>(keyboard);
  const auto keyboard_until = std::chrono::steady_clock::now() + 10s;
  while (run_tool({"swaymsg", "-t", "get_inputs"}).find("\"xkb_active_layout_name\"") ==
         std::string::npos) {
    if (std::chrono::steady_clock::now() >= keyboard_until)
      throw std::runtime_error("the virtual keyboard did not join the seat");
    std::this_thread::sleep_for(20ms);
  }
}

WaylandSession::~WaylandSession() {
  keyboard_.reset();
  if (compositor_ && !compositor_->wait(0ms)) {
    compositor_->send(SIGTERM);
    compositor_->wait(5s);
  }
  compositor_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(runtime_, ignored);
  if (!::testing::Test::HasFailure()) std::filesystem::remove_all(folder_, ignored);
}

std::map<std::string, std::string> WaylandSession::client_environment() const {
  // The socket by its whole path: the program needs none of the compositor's runtime folder.
  std::map<std::string, std::string> environment = {{"WAYLAND_DISPLAY", socket_.string()},
                                                    {"SDL_VIDEODRIVER", "wayland"}};
  // Under the sanitizers, memory is not checked for leaks here: SDL's Wayland back end keeps
  // the keyboard state of every keymap and a callback of every wake-up it sends itself, and
  // Mesa's EGL, which SDL makes ready for every window here, leaves a one-time allocation in a
  // driver that it unloads at the end, which no suppression can name. The same code of ours
  // is checked for leaks on X.
  if (const char* options = std::getenv("ASAN_OPTIONS"))
    environment["ASAN_OPTIONS"] = std::string(options) + ":detect_leaks=0";
  return environment;
}

std::map<std::string, std::string> WaylandSession::desktop_environment() const {
  return {{"WAYLAND_DISPLAY", socket_.string()}, {"DISPLAY", x_display_}};
}

std::map<std::string, std::string> WaylandSession::tool_environment() const {
  return {{"PATH", path_variable()},
          {"XDG_RUNTIME_DIR", runtime_.string()},
          {"WAYLAND_DISPLAY", socket_.string()},
          {"SWAYSOCK", ipc_.string()}};
}

std::string WaylandSession::run_tool(std::vector<std::string> argv) const {
  static int counter = 0;
  const std::filesystem::path out = folder_ / ("tool-" + std::to_string(counter++) + ".txt");
  Launch launch;
  launch.argv = std::move(argv);
  launch.stdout_path = out;
  launch.stderr_path = folder_ / "tools.log";
  for (const auto& [name, value] : tool_environment()) launch.environment[name] = value;
  Process tool(launch);
  const auto status = tool.wait(10s);
  std::string text = read_text(out);
  std::filesystem::remove(out);
  if (status != 0)
    throw std::runtime_error(launch.argv[0] + " failed: " + read_text(folder_ / "tools.log"));
  return text;
}

std::optional<WaylandSession::View> WaylandSession::find_view(
    const std::string& title, std::chrono::milliseconds timeout) const {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (true) {
    const auto tree = nlohmann::json::parse(run_tool({"swaymsg", "-t", "get_tree"}));
    if (const auto node = find_node(tree, title))
      return View{(*node)["name"].get<std::string>(),
                  node->value("fullscreen_mode", 0) != 0,
                  node->value("shell", std::string()) == "xwayland",
                  (*node)["rect"]["x"],
                  (*node)["rect"]["y"],
                  (*node)["rect"]["width"],
                  (*node)["rect"]["height"]};
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(50ms);
  }
}

std::string WaylandSession::wait_for_title(const std::string& title, const std::string& text,
                                           std::chrono::milliseconds timeout) const {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (true) {
    const auto view = find_view(title, 0ms);
    if ((view && view->title.find(text) != std::string::npos) ||
        std::chrono::steady_clock::now() >= until)
      return view ? view->title : std::string();
    std::this_thread::sleep_for(50ms);
  }
}

void WaylandSession::press(const std::string& key, bool control, bool shift) const {
  std::vector<std::string> argv = {"wtype"};
  if (control) argv.insert(argv.end(), {"-M", "ctrl"});
  if (shift) argv.insert(argv.end(), {"-M", "shift"});
  argv.insert(argv.end(), {"-k", key});
  if (shift) argv.insert(argv.end(), {"-m", "shift"});
  if (control) argv.insert(argv.end(), {"-m", "ctrl"});
  run_tool(std::move(argv));
}

void WaylandSession::close(const std::string& title) const {
  run_tool({"swaymsg", "[title=\"^" + title + "\"] kill"});
}

void WaylandSession::resize(const std::string& title, int width, int height) const {
  run_tool({"swaymsg", "[title=\"^" + title + "\"] floating enable, resize set width " +
                           std::to_string(width) + " px height " + std::to_string(height) + " px"});
}

machine::ScreenPicture WaylandSession::photograph() const {
  return take_photograph({"-o", "HEADLESS-1"});
}

machine::ScreenPicture WaylandSession::photograph(const View& view) const {
  return take_photograph({"-g", std::to_string(view.x) + "," + std::to_string(view.y) + " " +
                                    std::to_string(view.width) + "x" +
                                    std::to_string(view.height)});
}

machine::ScreenPicture WaylandSession::take_photograph(
    const std::vector<std::string>& where) const {
  // Kept with the compositor's log, for a test that fails.
  static int counter = 0;
  const std::filesystem::path file = folder_ / ("screen-" + std::to_string(counter++) + ".png");
  std::vector<std::string> argv = {"grim", "-l", "0"};
  argv.insert(argv.end(), where.begin(), where.end());
  argv.push_back(file.string());
  run_tool(argv);
  return media::read_png(file);
}

}  // namespace quib::test
