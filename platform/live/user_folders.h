#pragma once
// The user's own folders for screenshots and recordings, as the desktop names them
// (user-dirs.dirs in the XDG configuration folder), with the usual defaults.
#include <filesystem>
#include <string_view>

namespace quib::platform {

enum class UserFolder { pictures, music };

// From the environment and the user's user-dirs.dirs.
std::filesystem::path user_folder(UserFolder folder);

// The rule itself: `home` is $HOME, `user_dirs` the text of user-dirs.dirs (empty when there
// is none). A line reads XDG_PICTURES_DIR="$HOME/Pictures" or with an absolute path.
std::filesystem::path user_folder_in(UserFolder folder, std::string_view home,
                                     std::string_view user_dirs);

}  // namespace quib::platform
