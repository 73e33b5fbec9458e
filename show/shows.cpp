/*
 * Matches a show by its short or its program name, case included; the result carries the short
 * name either way.
 */
#include "show/shows.h"

#include "show/cga/quibcgah.h"
#include "show/vga/quib_fin.h"

namespace quib::show {

std::optional<Show> find_show(std::string_view name) {
  if (name == "vga" || name == "QUIB_FIN")
    return Show{"vga", machine::Build::vga, run_quib_fin, "raw.raw"};
  if (name == "cga" || name == "QUIBCGAH")
    return Show{"cga", machine::Build::cga, run_quibcgah, "snor"};
  return std::nullopt;
}

}  // namespace quib::show
