#pragma once
// The tunes that both builds play in more than one place.
#include <string_view>

namespace quib::show {

// One step of the title, and the interlude's ten repeats; the leading "<" lowers the octave
// once more at every play.
inline constexpr std::string_view kCascadeTune = "t420<a32c32g32c32a32c32g32";

// The theme tune that closes a greeting turn, kept in two halves that are joined as they stand:
// the head's closing "E-" runs straight into the tail's "P24".
inline constexpr std::string_view kThemeHead = "T180 o2 P2 P8 L8 GGG L2 E-";
inline constexpr std::string_view kThemeTail = "P24 P8 L8 FFF L2 D";
static_assert(kThemeHead.size() == 26 && kThemeTail.size() == 18);

}  // namespace quib::show
