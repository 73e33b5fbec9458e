#pragma once
// Any bytes as a music string. The input starts with the settings the string is read from and a
// pattern of refusals; the rest, split at line feeds, is the string and the strings that "X"
// may call in. The same string is read three ways, which must agree: by the reader into a sink
// that always has room, into one that refuses now and then, and by the machine's play_music,
// whose player must sound exactly the entries the reader made.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "machine/machine.h"
#include "machine/run_time_error.h"
#include "machine/sound/music_reader.h"
#include "machine/sound/player.h"
#include "machine/time_base.h"
#include "platform/headless/headless_host.h"
#include "tests/fuzz/inputs/byte_source.h"

namespace quib::fuzz {

namespace music {

using machine::sound::MusicSettings;
using machine::sound::QueueResult;

struct Entry {
  int kind = 0;
  int frequency_hz = 0;
  int units = 0;
  bool operator==(const Entry&) const = default;
};

// Refuses the offers whose bit in the pattern is set, but never two in a row, so every
// command gets through after one wait.
class Sink final : public machine::sound::NoteSink {
 public:
  explicit Sink(std::uint8_t refusals = 0) : refusals_(refusals) {}

  QueueResult queue_tone(int kind, int frequency_hz, int units) override {
    require(kind == 0 || kind == 1, "entry kind is 0 or 1");
    require(units >= 1 && units <= 65535, "entry units are 1 to 65535");
    require(frequency_hz == 0 || (frequency_hz >= 65 && frequency_hz <= 7902),
            "note frequency is 0 or 65 to 7902 Hz");
    require(kind == 1 || frequency_hz == 0, "a gap is silent");
    const bool refuse = !refused_last_ && ((refusals_ >> (offers_++ % 8)) & 1) != 0;
    refused_last_ = refuse;
    if (refuse) return QueueResult::full;
    entries.push_back({kind, frequency_hz, units});
    return QueueResult::accepted;
  }

  void wait_for_room() override { require(refused_last_, "a wait only after a refusal"); }

  std::vector<Entry> entries;

 private:
  std::uint8_t refusals_ = 0;
  unsigned offers_ = 0;
  bool refused_last_ = false;
};

// Strings are the pieces of the input after the first; numbers follow from their location,
// with three locations kept for values that cannot be rounded.
class Variables final : public machine::sound::MusicVariables {
 public:
  explicit Variables(std::vector<std::string_view> strings) : strings_(std::move(strings)) {}

  std::string_view string_at(std::uint16_t location) const override {
    if (strings_.empty()) return {};
    return strings_[location % strings_.size()];
  }

  machine::Extended number_at(std::uint8_t type, std::uint16_t location) const override {
    switch (location) {
      case 0xFFFF: return std::numeric_limits<machine::Extended>::quiet_NaN();
      case 0xFFFE: return 1e12L;
      case 0xFFFD: return -std::numeric_limits<machine::Extended>::infinity();
      default: break;
    }
    if (type == 2) return static_cast<std::int16_t>(location);
    return location / 4.0L - 100;  // quarters, so that ties are rounded too
  }

 private:
  std::vector<std::string_view> strings_;
};

struct Reading {
  std::vector<Entry> entries;
  MusicSettings settings;
  int error = 0;
};

inline Reading read(std::string_view text, const MusicSettings& start, std::uint8_t refusals,
                    const Variables& variables) {
  Reading out;
  out.settings = start;
  Sink sink(refusals);
  try {
    machine::sound::read_music(text, out.settings, sink, variables);
  } catch (const machine::RunTimeError& e) {
    out.error = e.number();
    require(out.error == 5 || out.error == 6 || out.error == 7 || out.error == 13,
            "the reader raises only errors 5, 6, 7 and 13");
  }
  out.entries = std::move(sink.entries);
  const MusicSettings& s = out.settings;
  require(s.tempo >= 32 && s.tempo <= 255, "tempo 32 to 255");
  require(s.default_length >= 1 && s.default_length <= 64, "length 1 to 64");
  require(s.octave >= 0 && s.octave <= 6, "octave 0 to 6");
  return out;
}

inline bool same_settings(const MusicSettings& a, const MusicSettings& b) {
  return a.tempo == b.tempo && a.default_length == b.default_length && a.octave == b.octave &&
         a.articulation == b.articulation && a.play_mode == b.play_mode;
}

// The speaker must load the entries' divisors in order, each standing for its entry's ticks,
// and be disconnected when the last one is over.
inline void check_sounded(const platform::HeadlessHost& host, const std::vector<Entry>& entries) {
  std::vector<machine::SpeakerEvent> loads;
  std::optional<std::int64_t> end_cycle;
  for (const auto& event : host.events()) {
    if (event.change == machine::SpeakerChange::load_divisor) loads.push_back(event);
    if (event.change == machine::SpeakerChange::disconnect) end_cycle = event.cycle;
  }
  require(loads.size() == entries.size(), "the player sounds every entry once");
  if (entries.empty()) return;
  require(end_cycle.has_value(), "the player stops after the last entry");
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    const int divisor =
        e.frequency_hz == 0 ? 18 : static_cast<int>(machine::kTimerClockHz / e.frequency_hz);
    require(loads[i].divisor == divisor, "divisor of the entry's frequency");
    const std::int64_t until = i + 1 < loads.size() ? loads[i + 1].cycle : *end_cycle;
    const int ticks = std::min(e.units + e.units / 2, 65535);
    require(until - loads[i].cycle == machine::cycles_of_ticks(ticks),
            "an entry sounds for its units and a half");
  }
}

inline void play(std::string_view text, const MusicSettings& start, const Variables& variables,
                 const Reading& expected) {
  platform::HeadlessHost host(platform::HeadlessSettings{});
  machine::Machine m(host, machine::Build::vga);
  m.sound.settings = start;
  m.sound.variables = &variables;
  int error = 0;
  try {
    machine::sound::play_music(m, text);
  } catch (const machine::RunTimeError& e) {
    error = e.number();
  }
  require(error == expected.error, "play_music fails as the reader does");
  require(same_settings(m.sound.settings, expected.settings), "play_music leaves the settings");
  const auto& q = m.sound.queue;
  require(q.bytes_in_use >= 0 && q.bytes_in_use <= 190 && q.bytes_in_use % 5 == 0,
          "the queue holds whole entries within its ring");
  if (error != 0) return;
  std::int64_t total_ticks = 0;
  for (const Entry& e : expected.entries) total_ticks += std::min(e.units + e.units / 2, 65535);
  machine::sound::advance_periods(m, total_ticks + 1);
  require(!m.sound.player.running, "the player stops once the queue is empty");
  check_sounded(host, expected.entries);

  // Once more on the same machine, from the settings the first reading left.
  try {
    machine::sound::play_music(m, text);
  } catch (const machine::RunTimeError&) {
  }
  machine::sound::stop_player(m);
}

}  // namespace music

inline void music_input(std::span<const std::uint8_t> bytes) {
  ByteSource in(bytes);
  machine::sound::MusicSettings start;
  start.tempo = 32 + in.byte() % 224;
  start.default_length = 1 + in.byte() % 64;
  start.octave = in.byte() % 7;
  const std::uint8_t modes = in.byte();
  start.articulation = static_cast<machine::sound::Articulation>(modes % 3);
  start.play_mode = static_cast<machine::sound::PlayMode>((modes / 3) % 2);
  const std::uint8_t refusals = in.byte();
  const std::string all = in.rest();
  std::vector<std::string_view> pieces = split(all, '\n');
  const std::string_view text = pieces.front();
  pieces.erase(pieces.begin());
  const music::Variables variables(std::move(pieces));

  const music::Reading plain = music::read(text, start, 0, variables);
  const music::Reading refused = music::read(text, start, refusals, variables);
  require(plain.error == refused.error, "a refused command fails as it would have");
  require(plain.entries == refused.entries, "a refused command is queued exactly once");
  require(music::same_settings(plain.settings, refused.settings),
          "a refused command changes the settings once");
  music::play(text, start, variables, plain);
}

}  // namespace quib::fuzz
