#pragma once
// The picture that every frame of a video has, whatever mode the screen is in. The lossless
// video of a run whose frames all show pictures of one size keeps that size, the screen's own
// pixels. A 40-column text screen held after 320 x 200 pictures (the VGA show's ending) makes
// it 320 x 400: those pictures' rows doubled, and each text cell its eight glyph columns, all
// 16 rows, without the ninth column (the gap between glyphs, which only the characters C0h to
// DFh fill, with a copy of the eighth). Otherwise its frames are 720 x 400, the size of the
// text modes' pictures. (A 720 x 400 canvas for the VGA show costs the encoder 2.25 times the
// pixels of every picture, and the render over four times as long.) The video
// for sharing is drawn on 640 x 400 (so that ffmpeg's final doubling makes 1280 x 800): mode
// 13's pixels become 2 x 2 blocks, mode 6's 1 x 2, and the text modes lose the ninth column of
// each character cell, the gap between glyphs. Either is shown at 4:3. A picture is stretched
// onto a canvas nearest-neighbour, so every screen pixel kept appears whole and the frame keeps
// no blend of neighbours. Pixels as B, G, R bytes, the layout that x264 takes without a
// conversion (the lossless video's become palette indices on their way, palette_indexer.h).
#include <cstdint>
#include <optional>
#include <vector>

#include "machine/host.h"

namespace quib::programs {

inline constexpr machine::PixelSize kCommonCanvas = machine::kTextPictureSize;
inline constexpr machine::PixelSize kModeThirteen{320, 200};
inline constexpr machine::PixelSize kModeThirteenWithText{320, 400};
inline constexpr machine::PixelSize kSharingCanvas{640, 400};

inline std::size_t canvas_bytes(machine::PixelSize canvas) {
  return static_cast<std::size_t>(canvas.width) * canvas.height * 3;
}

// The screen pixel that canvas column x (row y) shows, for a picture `size` wide (high).
inline int source_of(int canvas_position, int canvas_size, int size) {
  return static_cast<int>(static_cast<std::int64_t>(canvas_position) * size / canvas_size);
}

// The held ending of a video, as the canvas's choice needs it.
struct HeldScreen {
  machine::PixelSize size;
  int text_columns = 0;  // 0 for a graphics screen
};

// The lossless video's canvas: `frames_size` when every frame shows one size (nothing when they
// differ), and the held screen when the video ends holding one.
machine::PixelSize lossless_canvas(std::optional<machine::PixelSize> frames_size,
                                   std::optional<HeldScreen> held);

// Fills `canvas` (resized to canvas_bytes(size)) with the picture. With `changed_rows` (one a
// row of the picture), the canvas already shows a picture that differs from this one only in
// the rows marked, and only those are painted again.
void paint_canvas(const machine::ScreenPicture& picture, machine::PixelSize size,
                  std::vector<std::uint8_t>& canvas,
                  const std::vector<bool>* changed_rows = nullptr);

}  // namespace quib::programs
