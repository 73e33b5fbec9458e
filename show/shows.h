#pragma once
// The two show programs by name, for the tools that run either.
#include <optional>
#include <string_view>

#include "machine/build.h"
#include "machine/program.h"

namespace quib::show {

struct Show {
  std::string_view name;  // "vga" or "cga"
  machine::Build build;
  machine::Script script;
  std::string_view picture;  // the picture file it loads from its current directory
};

// "vga", "cga", "QUIB_FIN" or "QUIBCGAH"; nothing for any other name.
std::optional<Show> find_show(std::string_view name);

}  // namespace quib::show
