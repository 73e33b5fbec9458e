#pragma once
// The user's own folders for screenshots and recordings, as the desktop names them: the
// folder's variable in the environment (XDG_PICTURES_DIR, XDG_MUSIC_DIR), then user-dirs.dirs
// in the XDG configuration folder, then the usual names in the home folder.
#include <filesystem>
#include <optional>
#include <string>

namespace quib::platform {

enum class UserFolder { pictures, music };

// What the folders are found from; an unset variable is empty.
struct UserFolderSources {
  std::string home;       // HOME
  std::string named;      // XDG_PICTURES_DIR or XDG_MUSIC_DIR, whichever is asked for
  std::string user_dirs;  // the text of user-dirs.dirs, empty when there is none
};

// The rule itself. The variable counts when it is an absolute path (a relative one is ignored,
// as the XDG rules say); a line of user-dirs.dirs reads XDG_PICTURES_DIR="$HOME/Pictures" or
// names an absolute path. Nothing when no folder can be named (no HOME to begin from).
std::optional<std::filesystem::path> user_folder_from(UserFolder folder,
                                                      const UserFolderSources& sources);

// From the environment and the user's user-dirs.dirs (in XDG_CONFIG_HOME, else HOME/.config).
// Throws std::runtime_error saying why when there is no folder to be had.
std::filesystem::path user_folder(UserFolder folder);

}  // namespace quib::platform
