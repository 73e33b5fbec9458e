// The viewer's controls without a window: where each jump lands, which keys are the window's
// own, what the title says, and the clock pacer held and moved as a seek and a pause move it.
#include "platform/live/transport.h"

#include <thread>

#include <gtest/gtest.h>

#include "machine/time_base.h"
#include "platform/live/clock_pacer.h"
#include "platform/live/transport_keys.h"

namespace quib::platform {
namespace {

using namespace std::chrono_literals;

// A failing row names its action.
const char* name_of(TransportAction action) {
  // The switch has no default, so a compiler that warns about unhandled enumerators can point out
  // an action added without a name here.
  switch (action) {
    case TransportAction::toggle_pause: return "toggle_pause";
    case TransportAction::next_scene: return "next_scene";
    case TransportAction::previous_scene: return "previous_scene";
    case TransportAction::forward: return "forward";
    case TransportAction::back: return "back";
    case TransportAction::restart: return "restart";
  }
  // Reached only by a value that matches no enumerator; the printer still gets a valid string.
  return "?";
}

}  // namespace

// Found by gtest's printer through the action's namespace.
void PrintTo(TransportAction action, std::ostream* out) { *out << name_of(action); }

namespace {

// Starts are in ticks and ascending. The last scene starts at 30000, the same tick the jump cases
// use as the run's length.
const std::vector<SceneStart> kScenes = {
    {0, "opening"}, {9000, "greeting cycle 1"}, {20000, "noise phase 1"}, {30000, "crash screen"}};

// One row of the jump table; all its positions are in ticks.
struct JumpCase {
  TransportAction action;
  std::int64_t from;
  // Empty while the run's length is not known yet, so a forward jump has no end to stop at.
  std::optional<std::int64_t> length;
  // Empty when the action moves nowhere: no later scene, or not a jump at all.
  std::optional<std::int64_t> lands;
};

// The row from 25000 back to 20000 needs a grace of no more than 5000 ticks; the row one tick
// short of the grace goes back a whole scene instead. Near the ends jumps are clamped: 29000 +
// 5826 would be 34826 and lands on 30000, 3000 - 5826 would be negative and lands on 0.
TEST(Transport, JumpsLandOnScenesAndTenSecondsAwayWithinTheRun) {
  const JumpCase cases[] = {
      {TransportAction::next_scene, 0, 30000, 9000},
      {TransportAction::next_scene, 9000, 30000, 20000},          // from a scene's own start
      {TransportAction::next_scene, 30000, 30000, std::nullopt},  // nothing after the last
      {TransportAction::previous_scene, 25000, 30000, 20000},     // well into a scene: its start
      {TransportAction::previous_scene, 20000 + kPreviousSceneGraceTicks - 1, 30000, 9000},
      {TransportAction::previous_scene, 500, 30000, 0},
      {TransportAction::forward, 1000, 30000, 1000 + kJumpTicks},
      {TransportAction::forward, 29000, 30000, 30000},                      // not past the end
      {TransportAction::forward, 29000, std::nullopt, 29000 + kJumpTicks},  // length not known yet
      {TransportAction::back, 3000, 30000, 0},                              // not before the start
      {TransportAction::back, 20000, 30000, 20000 - kJumpTicks},
      {TransportAction::restart, 25000, 30000, 0},
      {TransportAction::toggle_pause, 25000, 30000, std::nullopt},
  };
  // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
  for (const JumpCase& c : cases)
    EXPECT_EQ(jump_target(c.action, c.from, kScenes, c.length), c.lands)
        << name_of(c.action) << " from " << c.from;
  // 10 s * 1193180 cycles / 2048 cycles a tick = 5826.07, rounded down.
  EXPECT_EQ(kJumpTicks, 5826) << "ten seconds of 2048-cycle ticks";
  EXPECT_EQ(jump_target(TransportAction::next_scene, 0, {}, 30000), std::nullopt)
      << "no scenes known";
}

TEST(Transport, TheKeysOfTheControlsAndNoOthers) {
  // Only the key symbol and the modifiers are filled in; the rest of the keysym stays zero, so the
  // mapping must not depend on the scancode.
  const auto key = [](SDL_Keycode sym, Uint16 mod) {
    SDL_Keysym k{};
    k.sym = sym;
    k.mod = mod;
    return transport_action_of(k);
  };
  // Pause needs no Ctrl, unlike the other controls.
  EXPECT_EQ(key(SDLK_PAUSE, 0), TransportAction::toggle_pause);
  EXPECT_EQ(key(SDLK_p, KMOD_LCTRL), TransportAction::toggle_pause);
  EXPECT_EQ(key(SDLK_RIGHT, KMOD_RCTRL), TransportAction::next_scene);
  EXPECT_EQ(key(SDLK_LEFT, KMOD_LCTRL), TransportAction::previous_scene);
  // Shift turns the scene jump into the ten-second jump, and either side's Ctrl or Shift counts.
  EXPECT_EQ(key(SDLK_RIGHT, KMOD_LCTRL | KMOD_LSHIFT), TransportAction::forward);
  EXPECT_EQ(key(SDLK_LEFT, KMOD_LCTRL | KMOD_RSHIFT), TransportAction::back);
  EXPECT_EQ(key(SDLK_HOME, KMOD_LCTRL), TransportAction::restart);
  // The show's own keys: without Ctrl, or with Alt too.
  for (const auto& [sym, mod] :
       std::vector<std::pair<SDL_Keycode, Uint16>>{{SDLK_p, 0},
                                                   {SDLK_RIGHT, 0},
                                                   {SDLK_HOME, 0},
                                                   {SDLK_RIGHT, KMOD_LSHIFT},
                                                   {SDLK_RIGHT, KMOD_LCTRL | KMOD_LALT},
                                                   {SDLK_SPACE, KMOD_LCTRL},
                                                   {SDLK_PAUSE, KMOD_LALT}})
    EXPECT_EQ(key(sym, mod), std::nullopt) << sym << " " << mod;
}

TEST(Transport, TitleTellsTheSceneTheTimeAndTheLength) {
  // The odd 100 cycles must not show: times are cut to whole seconds, so this reads 1:23.
  const std::int64_t cycles_83_s = 83 * machine::kTimerClockHz + 100;
  EXPECT_EQ(
      transport_title("QUIB_FIN", &kScenes[1], cycles_83_s, 237 * machine::kTimerClockHz, false),
      "QUIB_FIN \u2014 greeting cycle 1 \u2014 1:23 / 3:57");
  // One cycle short of five seconds still reads 0:04. Without a scene or a length, those parts are
  // left out of the title together with their separators.
  EXPECT_EQ(
      transport_title("QUIBCGAH", nullptr, 5 * machine::kTimerClockHz - 1, std::nullopt, true),
      "QUIBCGAH \u2014 0:04 \u2014 paused");

  Transport transport("QUIB_FIN");
  EXPECT_EQ(transport.title(0, false), "QUIB_FIN \u2014 0:00") << "before the survey";
  // The scenes' starts are in ticks, but the length is in timer cycles, as is the time given to
  // title().
  transport.learn({kScenes, 60 * machine::kTimerClockHz});
  // 20000 ticks of 2048 cycles are 40960000 cycles, about 34.3 s. That is the very tick the scene
  // starts on, so a start belongs to its own scene.
  EXPECT_EQ(transport.title(machine::cycles_of_ticks(20000), false),
            "QUIB_FIN \u2014 noise phase 1 \u2014 0:34 / 1:00");
}

TEST(ClockPacer, StandsStillWhilePausedAndGoesOnFromTheMomentSought) {
  ClockPacer pacer;
  pacer.set_paused(true);
  // Read after the pause, so both readings must be exactly equal, with no tolerance.
  const std::int64_t held = pacer.playhead_cycles();
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(pacer.playhead_cycles(), held);
  const std::int64_t sought = machine::cycles_of_ticks(40000);
  // The seek ends while the pacer is still paused: it must move the playhead without starting it.
  pacer.seek_ends(sought, 0);
  EXPECT_EQ(pacer.playhead_cycles(), sought) << "paused at the moment sought";
  pacer.set_paused(false);
  std::this_thread::sleep_for(30ms);
  // Signed, so a playhead that went on from the start would give a negative number and fail the
  // lower bound.
  const std::int64_t moved = pacer.playhead_cycles() - sought;
  // The sleep lasts at least 30 ms; asking for 25 ms, about 29800 cycles, leaves some room below
  // it.
  EXPECT_GE(moved, machine::kTimerClockHz * 25 / 1000);
  // A whole second of room above, since a busy machine may wake the thread late.
  EXPECT_LT(moved, machine::kTimerClockHz) << "from there, not from the start";
}

}  // namespace
}  // namespace quib::platform
