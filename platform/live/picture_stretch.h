#pragma once
// A screen picture at another size the way the window shows it: each pixel first repeated a
// whole number of times (sharp), then the remaining fraction of the scale taken smoothly.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "machine/host.h"
#include "platform/live/screen_geometry.h"

namespace quib::platform {

// Output rows [first, end).
struct RowBand {
  int first = 0;
  int end = 0;
  bool empty() const { return end <= first; }
};

// Keeps what one pair of sizes needs (where each output pixel falls on the screen's grid, the
// screen's rows stretched across, and the last picture drawn), so that picture after picture
// at one size costs only the rows that changed.
class SharpStretch {
 public:
  // Draws `picture` at `size` into `out`, pixels 0xFFRRGGBB, rows `pitch` pixels apart. With
  // `only_changes`, `out` still holds what the last call drew there at the same size, and
  // only the output rows that the change of picture reaches are drawn. Returns the rows drawn.
  RowBand draw(const machine::ScreenPicture& picture, machine::PixelSize size, std::uint32_t* out,
               std::ptrdiff_t pitch, bool only_changes = false);

 private:
  // One output position on one axis: its two neighbours on the source grid, and the weight
  // of the second in 256ths (0 where the position lies inside one whole-pixel run).
  struct Tap {
    int first = 0;
    int second = 0;
    std::uint32_t weight = 0;
  };
  static std::vector<Tap> taps(int source, int repeat, int output);
  void prepare(machine::PixelSize source, machine::PixelSize size);
  // Source row `y` stretched across, from one of two rows kept at hand (output rows go down
  // the picture, so a blend needs at most the two latest); never the one holding `keep`.
  const std::uint32_t* across(const machine::ScreenPicture& picture, int y, int keep);

  machine::PixelSize source_;
  machine::PixelSize size_;
  std::vector<Tap> down_;
  std::vector<std::uint32_t> across_first_;  // for each output column, its two source columns
  std::vector<std::uint32_t> across_second_;
  std::vector<std::uint16_t> across_weight_;  // for each byte of an output row, its weight
  bool across_blends_ = false;                // any output column between two source pixels
  std::vector<std::uint32_t> packed_;         // one source row as 0xFFRRGGBB
  std::vector<std::uint32_t> firsts_;         // one row of each column's first neighbour
  std::vector<std::uint32_t> seconds_;        // and of its second
  std::vector<std::uint32_t> lines_[2];       // two source rows, stretched across
  int held_[2] = {-1, -1};                    // which source rows lines_ hold
  std::vector<std::uint8_t> previous_;        // the picture drawn last, empty for none
  std::vector<char> changed_;                 // for each source row, in this call
};

machine::ScreenPicture stretch_sharp(const machine::ScreenPicture& picture,
                                     machine::PixelSize size);

// The size of the 4:3 version of a screenshot: three times 320 x 240.
inline constexpr machine::PixelSize kFourByThreeShot{960, 720};

}  // namespace quib::platform
