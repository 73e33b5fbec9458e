/*
 * Finds the pictures or music folder from three sources, each used only when the one before names
 * nothing. user_folder() gathers the environment and the text of the user's file into
 * UserFolderSources; user_folder_from() then decides from those strings alone, without touching
 * the environment or the disk. The folder is neither created nor checked for existence.
 */
#include "platform/live/user_folders.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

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
  // The carriage return is dropped so that lines ending in CRLF still close with their quote.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// The folder a line names, or nothing when the line is not about `key` or not well formed.
std::optional<std::filesystem::path> parse_line(std::string_view line, std::string_view key,
                                                std::string_view home) {
  line = trim(line);
  if (line.empty() || line.front() == '#') return std::nullopt;
  // A longer name such as XDG_MUSIC_DIR_OLD gets past this test, but then fails the next one,
  // where '_' stands in place of '='.
  if (line.substr(0, key.size()) != key) return std::nullopt;
  std::string_view rest = trim(line.substr(key.size()));
  if (rest.empty() || rest.front() != '=') return std::nullopt;
  rest = trim(rest.substr(1));
  // The size test keeps a single quote mark from counting as both the opening and the closing one.
  if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') return std::nullopt;
  rest = rest.substr(1, rest.size() - 2);
  std::string value;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // The backslash is skipped and the character after it taken as it stands, so a\"b gives a"b. A
    // backslash at the very end is kept.
    if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
    value += rest[i];
  }
  constexpr std::string_view kHome = "$HOME";
  if (value.rfind(kHome, 0) == 0) {
    if (home.empty()) return std::nullopt;
    const std::string tail = value.substr(kHome.size());
    if (tail.empty() || tail == "/") return std::filesystem::path(home);
    // Something like $HOMEWORK names another variable, not a folder under home.
    if (tail.front() != '/') return std::nullopt;
    // The leading slash is cut because joining an absolute path would replace home: with home /h,
    // "$HOME/Pictures" gives /h/Pictures.
    return std::filesystem::path(home) / tail.substr(1);
  }
  if (!value.empty() && value.front() == '/') return std::filesystem::path(value);
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> user_folder_from(UserFolder folder,
                                                      const UserFolderSources& sources) {
  if (!sources.named.empty() && sources.named.front() == '/')
    return std::filesystem::path(sources.named);
  std::optional<std::filesystem::path> found;
  const std::string_view text = sources.user_dirs;
  std::size_t start = 0;
  while (start <= text.size()) {
    // Without a further newline find() gives npos, which min() turns into the end of the text;
    // start then moves past the end and the loop stops.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (auto named = parse_line(text.substr(start, end - start), key_of(folder), sources.home))
      found = std::move(named);  // the last line wins, as in a shell
    start = end + 1;
  }
  if (found) return found;
  if (sources.home.empty()) return std::nullopt;
  return std::filesystem::path(sources.home) / default_of(folder);
}

std::filesystem::path user_folder(UserFolder folder) {
  const auto variable = [](std::string_view name) {
    // The view is copied into a string because getenv needs a terminating null.
    const char* value = std::getenv(std::string(name).c_str());
    return std::string(value != nullptr ? value : "");
  };
  UserFolderSources sources;
  sources.home = variable("HOME");
  sources.named = variable(key_of(folder));
  const std::string config_home = variable("XDG_CONFIG_HOME");
  std::filesystem::path config;
  // A relative XDG_CONFIG_HOME is treated as if it were unset.
  if (!config_home.empty() && config_home.front() == '/')
    config = config_home;
  else if (!sources.home.empty())
    config = std::filesystem::path(sources.home) / ".config";
  if (!config.empty()) {
    // A file that cannot be opened leaves user_dirs empty, and the search goes on to the usual
    // name under home.
    if (std::ifstream in(config / "user-dirs.dirs"); in) {
      std::ostringstream all;
      all << in.rdbuf();
      sources.user_dirs = all.str();
    }
  }
  if (auto found = user_folder_from(folder, sources)) return *found;
  throw std::runtime_error(fmt::format("there is no {} folder to save it in (HOME is not set)",
                                       folder == UserFolder::pictures ? "pictures" : "music"));
}

}  // namespace quib::platform
