#pragma once
// The two programs of the show share one machine layer; a build differs only in its module
// name and in which display modes its display layer carries.
#include <string_view>

namespace quib::machine {

enum class Build { vga, cga };

inline std::string_view module_name(Build build) {
  return build == Build::vga ? "QUIB_FIN" : "QUIBCGAH";
}

// Mode 13 exists only in the VGA build; the CGA build carries modes 0, 1 and 2.
inline bool carries_mode(Build build, int mode) {
  if (build == Build::vga) return mode == 0 || mode == 2 || mode == 13;
  return mode == 0 || mode == 2;
}

}  // namespace quib::machine
