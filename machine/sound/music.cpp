// The script's two sound operations: music strings and single tones, played through the queue.
#include <bit>
#include <cstdint>

#include "machine/numeric.h"
#include "machine/run_time_error.h"
#include "machine/sound/music_reader.h"
#include "machine/sound/player.h"
#include "machine/sound/private/timeline.h"

namespace quib::machine::sound {

namespace {

// The reader's sink for play_music: the queue, with the player started once the call has
// offered a note and first finishes or meets a full queue.
class QueueSink final : public NoteSink {
 public:
  explicit QueueSink(Machine& m) : m_(m) {}

  QueueResult queue_tone(int kind, int frequency_hz, int units) override {
    if (kind == 1) offered_ = true;
    return sound::queue_tone(m_, kind, frequency_hz, units);
  }

  void wait_for_room() override {
    start_once();
    if (player_settled(m_)) start_player(m_);  // it may have run dry and stopped
    wait_while(m_, [this] { return queue_full(m_); });
  }

  void start_once() {
    if (passed_) return;
    passed_ = true;
    if (offered_) start_player(m_);
  }

 private:
  Machine& m_;
  bool offered_ = false;
  bool passed_ = false;
};

}  // namespace

void play_music(Machine& m, std::string_view text) {
  static const NoVariables kNone;
  const MusicVariables& variables = m.sound.variables != nullptr ? *m.sound.variables : kNone;
  const MusicSettings before = m.sound.settings;
  QueueSink sink(m);
  try {
    read_music(text, m.sound.settings, sink, variables);
    sink.start_once();
    wait_until_settled(m);
  } catch (const WaitsForever&) {
    // Only a call that queued nothing can get here; its settings are undone too.
    m.sound.settings = before;
    throw;
  }
}

void play_tone(Machine& m, int frequency, float duration) {
  const auto bits = std::bit_cast<std::uint32_t>(duration);
  if ((bits & 0x80000000u) != 0) throw RunTimeError(error::kIllegalFunctionCall);
  if ((bits >> 16) == 0) {  // +0: all queued sound is cut at once
    stop_player(m);
    return;
  }
  if (round_to_long(duration) >= 65536) throw RunTimeError(error::kIllegalFunctionCall);
  // A clock tick is 22 units (33 player ticks), from the unrounded product.
  std::int32_t units = round_to_long(static_cast<Extended>(duration) * 22);
  if (units > 65535) units = 65535;
  if (units == 0) return;
  wait_until_settled(m);
  QueueResult result = queue_tone(m, 1, frequency, units);
  while (result == QueueResult::full) {
    wait_while(m, [&m] { return queue_full(m); });
    result = queue_tone(m, 1, frequency, units);
  }
  if (result == QueueResult::bad_frequency) throw RunTimeError(error::kIllegalFunctionCall);
  start_player(m);
}

}  // namespace quib::machine::sound
