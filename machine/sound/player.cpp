#include "machine/sound/player.h"

#include <algorithm>

#include "machine/screen/display.h"
#include "machine/sound/private/timeline.h"
#include "machine/time_base.h"
#include "machine/trace.h"

namespace quib::machine::sound {

namespace {

constexpr int kEntryBytes = 5;  // kind, ticks (low byte first), divisor (low byte first)
// An entry is refused once more than this is in use: at most 38 entries in the 192 bytes.
constexpr int kFullAbove = ToneQueue::kRingBytes - kEntryBytes;
// Frequency 0: 1193180 div 65535, a tone of about 66 kHz that the speaker cannot reproduce,
// so silence needs no switching of the speaker.
constexpr std::uint16_t kSilentDivisor = 18;
constexpr int kLowestHz = 37;  // the lowest whose divisor fits in 16 bits
constexpr int kHighestHz = 32767;

struct Entry {
  int kind = 0;
  std::uint16_t ticks = 0;
  std::uint16_t divisor = 0;
};

void put_byte(ToneQueue& q, std::uint8_t byte) {
  q.ring[static_cast<std::size_t>(q.write_position)] = byte;
  q.write_position = (q.write_position + 1) % ToneQueue::kRingBytes;
}

std::uint8_t take_byte(ToneQueue& q) {
  const std::uint8_t byte = q.ring[static_cast<std::size_t>(q.read_position)];
  q.read_position = (q.read_position + 1) % ToneQueue::kRingBytes;
  return byte;
}

Entry take_entry(ToneQueue& q) {
  Entry e;
  e.kind = take_byte(q);
  e.ticks = static_cast<std::uint16_t>(take_byte(q) | (take_byte(q) << 8));
  e.divisor = static_cast<std::uint16_t>(take_byte(q) | (take_byte(q) << 8));
  q.bytes_in_use -= kEntryBytes;
  return e;
}

std::int64_t now_cycles(const Machine& m) { return cycles_of_ticks(m.sound.tick); }

void send(Machine& m, SpeakerChange change, std::uint16_t divisor = 0) {
  m.host.speaker(SpeakerEvent{now_cycles(m), change, divisor});
}

}  // namespace

bool queue_full(const Machine& m) { return m.sound.queue.bytes_in_use > kFullAbove; }

QueueResult queue_tone(Machine& m, int kind, int frequency_hz, int units) {
  ToneQueue& q = m.sound.queue;
  if (queue_full(m)) return QueueResult::full;
  const int ticks = std::min(units + units / 2, 65535);
  std::uint16_t divisor = kSilentDivisor;
  if (frequency_hz != 0) {
    if (frequency_hz < kLowestHz || frequency_hz > kHighestHz) return QueueResult::bad_frequency;
    divisor = static_cast<std::uint16_t>(kTimerClockHz / frequency_hz);
  }
  put_byte(q, static_cast<std::uint8_t>(kind));
  put_byte(q, static_cast<std::uint8_t>(ticks & 0xFF));
  put_byte(q, static_cast<std::uint8_t>(ticks >> 8));
  put_byte(q, static_cast<std::uint8_t>(divisor & 0xFF));
  put_byte(q, static_cast<std::uint8_t>(divisor >> 8));
  q.bytes_in_use += kEntryBytes;
  if (kind == 1) ++m.sound.player.notes_waiting;
  return QueueResult::accepted;
}

void start_player(Machine& m) {
  PlayerState& p = m.sound.player;
  if (p.running) return;
  p.running = true;
  // Channel 2 is put in square-wave mode and the speaker connected; the first tick loads the
  // first divisor.
  send(m, SpeakerChange::connect);
  if (m.trace != nullptr) m.trace->player(m.sound.tick, true);
}

void stop_player(Machine& m) {
  PlayerState& p = m.sound.player;
  p.notes_waiting = 0;
  p.ticks_left = 0;
  m.sound.queue.read_position = 0;
  m.sound.queue.write_position = 0;
  m.sound.queue.bytes_in_use = 0;
  if (!p.running) return;
  p.running = false;
  send(m, SpeakerChange::disconnect);
  if (m.trace != nullptr) m.trace->player(m.sound.tick, false);
}

void player_tick(Machine& m) {
  PlayerState& p = m.sound.player;
  if (p.ticks_left != 0 && --p.ticks_left != 0) return;
  if (m.sound.queue.bytes_in_use == 0) {
    stop_player(m);
    return;
  }
  const Entry e = take_entry(m.sound.queue);
  if (e.kind == 1) --p.notes_waiting;
  p.ticks_left = e.ticks;
  send(m, SpeakerChange::load_divisor, e.divisor);
  if (m.trace != nullptr) m.trace->entry(m.sound.tick, e.kind, e.ticks, e.divisor);
}

bool player_settled(const Machine& m) {
  return (m.sound.player.notes_waiting | m.sound.player.ticks_left) < 2;
}

void wait_until_settled(Machine& m) {
  if (m.sound.settings.play_mode == PlayMode::background) return;
  wait_while(m, [&m] { return !player_settled(m); });
}

void step_period(Machine& m) {
  ++m.sound.tick;
  if (m.sound.player.running) player_tick(m);
  // 8 less each period, wrapping: 0 every 32nd period, when the system clock's handler runs.
  m.sound.player.chain_counter = static_cast<std::uint8_t>(m.sound.player.chain_counter - 8);
  if (m.sound.player.chain_counter == 0) ++m.sound.clock_ticks;
}

void pass_periods(Machine& m, std::int64_t periods) {
  for (; periods > 0 && m.sound.player.running; --periods) step_period(m);
  if (periods <= 0) return;
  // Idle, nothing can start the player: only the chain counter and the clock move, the clock
  // first when the counter next reaches 0 and then every 32 periods.
  PlayerState& p = m.sound.player;
  const std::int64_t first = p.chain_counter == 0 ? 32 : p.chain_counter / 8;
  if (periods >= first) m.sound.clock_ticks += 1 + (periods - first) / 32;
  p.chain_counter = static_cast<std::uint8_t>(p.chain_counter - 8 * (periods % 32));
  m.sound.tick += periods;
}

void advance_periods(Machine& m, std::int64_t periods) {
  if (periods <= 0) return;
  pass_periods(m, periods);
  m.host.advance_to(now_cycles(m));
}

void bell(Machine& m) {
  wait_while(m, [&m] { return m.sound.player.running; });
  send(m, SpeakerChange::connect);
  send(m, SpeakerChange::load_divisor, kBellDivisor);
  pass_periods(m, kBellPeriods);
  send(m, SpeakerChange::disconnect);
  m.host.advance_to(now_cycles(m));
}

void start_up(Machine& m) {
  stop_player(m);
  m.sound.settings = MusicSettings{};
  m.sound.start_time_hundredths = m.host.start_time_of_day().hundredths;
  screen::register_exit_step(m, [&m] { stop_player(m); });
}

}  // namespace quib::machine::sound
