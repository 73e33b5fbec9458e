#pragma once
// The machine layer's state: one record of each kind for the whole run, owned here and reached
// by every operation. The machine knows the host only through the platform seam.
#include <cstdint>
#include <functional>
#include <vector>

#include "machine/build.h"
#include "machine/graphics/graphics_state.h"
#include "machine/host.h"
#include "machine/screen/display_state.h"
#include "machine/sound/random_source.h"
#include "machine/sound/sound_state.h"
#include "machine/video_memory.h"

namespace quib::machine {

class Trace;

class Machine : public ScreenSource {
 public:
  // Runs the machine's start-up steps in order: the display found is recorded without touching
  // the screen, the player is set up and its stop registered as the first exit step, and the
  // random source holds its start value.
  Machine(Host& host, Build build);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
  ~Machine() override = default;

  Host& host;
  const Build build;

  screen::DisplayState display;
  VideoMemory video;
  graphics::GraphicsState graphics;
  sound::SoundState sound;
  sound::RandomSource random;

  std::vector<screen::ExitStep> exit_steps;
  int error_number = 0;  // the RunTimeError once one has been raised
  bool ended = false;    // the exit sequence has run

  Trace* trace = nullptr;  // set by the tools that write one
  // Called as the exit sequence begins, while the screen is still as the script left it.
  std::function<void()> on_exit_sequence;

  // Virtual time in player ticks since program start.
  std::int64_t now_ticks() const { return sound.tick; }

  // ScreenSource: the screen as a monitor shows it.
  ScreenPicture picture(bool blink_visible = true) const override;
  PixelSize picture_size() const override;
  std::uint64_t version() const override { return video.version + palette_version; }
  std::uint64_t palette_version = 0;  // bumped when colour registers or the mode change
};

}  // namespace quib::machine
