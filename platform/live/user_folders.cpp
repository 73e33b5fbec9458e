#include "platform/live/user_folders.h"

#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace quib::platform {

namespace {

std::string_view key_of(UserFolder folder) {
  return folder == UserFolder::pictures ? "XDG_PICTURES_DIR" : "XDG_MUSIC_DIR";
}

std::string_view default_of(UserFolder folder) {
  return folder == UserFolder::pictures ? "Pictures" : "Music";
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The folder a line names, or nothing when the line is not about `key` or not well formed.
std::optional<std::filesystem::path> parse_line(std::string_view line, std::string_view key,
                                                std::string_view home) {
  line = trim(line);
  if (line.empty() || line.front() == '#') return std::nullopt;
  if (line.substr(0, key.size()) != key) return std::nullopt;
  std::string_view rest = trim(line.substr(key.size()));
  if (rest.empty() || rest.front() != '=') return std::nullopt;
  rest = trim(rest.substr(1));
  if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') return std::nullopt;
  rest = rest.substr(1, rest.size() - 2);
  std::string value;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
    value += rest[i];
  }
  constexpr std::string_view kHome = "$HOME";
  if (value.rfind(kHome, 0) == 0) {
    const std::string tail = value.substr(kHome.size());
    if (tail.empty() || tail == "/") return std::filesystem::path(home);
    if (tail.front() != '/') return std::nullopt;
    return std::filesystem::path(home) / tail.substr(1);
  }
  if (!value.empty() && value.front() == '/') return std::filesystem::path(value);
  return std::nullopt;
}

}  // namespace

std::filesystem::path user_folder_in(UserFolder folder, std::string_view home,
                                     std::string_view user_dirs) {
  std::optional<std::filesystem::path> found;
  std::size_t start = 0;
  while (start <= user_dirs.size()) {
    const std::size_t end = std::min(user_dirs.find('\n', start), user_dirs.size());
    if (auto named = parse_line(user_dirs.substr(start, end - start), key_of(folder), home))
      found = std::move(named);  // the last line wins, as in a shell
    start = end + 1;
  }
  if (found) return *found;
  return std::filesystem::path(home) / default_of(folder);
}

std::filesystem::path user_folder(UserFolder folder) {
  const char* home_env = std::getenv("HOME");
  const std::string home = home_env != nullptr && *home_env != '\0' ? home_env : ".";
  const char* config_env = std::getenv("XDG_CONFIG_HOME");
  const std::filesystem::path config = config_env != nullptr && *config_env == '/'
                                           ? std::filesystem::path(config_env)
                                           : std::filesystem::path(home) / ".config";
  std::string text;
  if (std::ifstream in(config / "user-dirs.dirs"); in) {
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
  }
  return user_folder_in(folder, home, text);
}

}  // namespace quib::platform
