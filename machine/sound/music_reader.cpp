#include "machine/sound/music_reader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "machine/run_time_error.h"
#include "machine/sound/music_notation.h"

namespace quib::machine::sound {

namespace {

constexpr int kEnd = -1;         // no character left in the text and every string it called in
constexpr int kMaxNesting = 5;   // strings called in by "X" below the outer one
constexpr int kMaxDigits = 5;    // five digits only where they end the text
constexpr int kStringType = 3;   // type byte of a string variable
constexpr int kTypeLimit = 9;    // type bytes from 9 up name no variable
constexpr int kHighestKey = 84;  // "N": seven octaves of twelve keys
constexpr int kLongestLength = 64;

[[noreturn]] void illegal() { throw RunTimeError(error::kIllegalFunctionCall); }

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// The characters that start a command; bytes 128 to 255 are looked up by their low seven bits.
bool is_command(int c) {
  switch (c) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'E':
    case 'F':
    case 'G':
    case 'N':
    case 'P':
    case 'L':
    case 'O':
    case 'T':
    case '>':
    case '<':
    case 'M':
    case 'X': return true;
    default: return false;
  }
}

struct Source {
  std::string_view text;
  std::size_t position = 0;
};

// Everything a command may move; saved before each command so that a refused one can be read
// again from its first character.
struct ReadingState {
  Source current;
  std::array<Source, kMaxNesting> suspended{};
  int depth = 0;
};

struct Reference {
  std::uint8_t type = 0;
  std::uint16_t location = 0;
};

class Reader {
 public:
  Reader(std::string_view text, MusicSettings& settings, NoteSink& sink,
         const MusicVariables& variables)
      : settings_(settings), sink_(sink), variables_(variables) {
    state_.current.text = text;
  }

  void run() {
    for (;;) {
      const ReadingState before = state_;
      bool sounding_queued = false;  // a note's sounding part is never queued twice
      Outcome outcome = command(sounding_queued);
      while (outcome == Outcome::full) {
        state_ = before;
        sink_.wait_for_room();
        outcome = command(sounding_queued);
      }
      if (outcome == Outcome::end) return;
    }
  }

 private:
  enum class Outcome : std::uint8_t { done, end, full };

  // The next character: spaces and tabs skipped, "a" to "z" folded to capitals; a string called
  // in by "X" hands back to the one that called it when it is used up.
  int next() {
    for (;;) {
      Source& current = state_.current;
      if (current.position < current.text.size()) {
        const int c = static_cast<std::uint8_t>(current.text[current.position++]);
        if (c == ' ' || c == '\t') continue;
        if (c >= 'a' && c <= 'z') return c - ('a' - 'A');
        return c;
      }
      if (state_.depth == 0) return kEnd;
      current = state_.suspended[static_cast<std::size_t>(--state_.depth)];
    }
  }

  // Only ever after a read that returned a character, which came from the current string.
  void put_back() { --state_.current.position; }

  // Three raw bytes: type, then the location low byte first.
  Reference reference() {
    Source& current = state_.current;
    if (current.text.size() - current.position < 3) illegal();
    const auto byte = [&](std::size_t i) {
      return static_cast<std::uint8_t>(current.text[current.position + i]);
    };
    const Reference found{byte(0), static_cast<std::uint16_t>(byte(1) | (byte(2) << 8))};
    current.position += 3;
    if (found.type >= kTypeLimit) illegal();
    return found;
  }

  std::uint16_t digits(int c) {
    std::uint16_t value = 0;
    for (int count = 1;; ++count) {
      value = static_cast<std::uint16_t>(value * 10 + (c - '0'));
      c = next();
      if (c == kEnd) return value;
      if (count == kMaxDigits) illegal();
      if (!is_digit(c)) {
        if (c != ';') put_back();
        return value;
      }
    }
  }

  // A number starting with `c`: signs, a variable, digits, or 0 for anything else.
  std::uint16_t number_from(int c) {
    bool negative = false;
    while (c == '+' || c == '-') {
      if (c == '-') negative = !negative;
      c = next();
      if (c == kEnd) illegal();
    }
    std::uint16_t value = 0;
    if (c == '=') {
      const Reference found = reference();
      if (found.type == kStringType) throw RunTimeError(error::kTypeMismatch);
      value = static_cast<std::uint16_t>(
          round_to_long(variables_.number_at(found.type, found.location)));
    } else if (is_digit(c)) {
      value = digits(c);
    } else if (c != ';') {
      put_back();
    }
    return negative ? static_cast<std::uint16_t>(-value) : value;
  }

  // The argument of "N", "P", "L", "O" and "T", modulo 256; none when the text ends or a letter
  // follows.
  std::optional<int> argument() {
    const int c = next();
    if (c == kEnd) return std::nullopt;
    if (c >= 'A' && c <= 'Z') {
      put_back();
      return std::nullopt;
    }
    return number_from(c) % 256;
  }

  int required_argument() {
    const std::optional<int> value = argument();
    if (!value) illegal();
    return *value;
  }

  // The optional length after a note (or after the key of "N"); 0 means the default length.
  int note_length() {
    const int c = next();
    int length = 0;
    if (is_digit(c)) {
      length = digits(c) % 256;
    } else if (c != kEnd && c != ';') {
      put_back();
    }
    if (length > kLongestLength) illegal();
    return length == 0 ? settings_.default_length : length;
  }

  int dots() {
    int count = 0;
    for (int c = next(); c != kEnd; c = next()) {
      if (c != '.') {
        put_back();
        break;
      }
      ++count;
    }
    return count;
  }

  Outcome offer(int kind, int frequency_hz, int units) {
    switch (sink_.queue_tone(kind, frequency_hz, units)) {
      case QueueResult::accepted: return Outcome::done;
      case QueueResult::full: return Outcome::full;
      case QueueResult::bad_frequency: illegal();
    }
    return Outcome::done;
  }

  Outcome sound(int frequency_hz, int length, int dot_count, bool& sounding_queued) {
    const int units = note_units(settings_.tempo, length, dot_count);
    const bool rest = frequency_hz == 0;
    const NoteParts parts = rest ? NoteParts{units, 0} : split_note(units, settings_.articulation);
    if (!sounding_queued) {
      if (offer(1, frequency_hz, parts.sound_units) == Outcome::full) return Outcome::full;
      sounding_queued = true;
    }
    if (parts.gap_units > 0) return offer(0, 0, parts.gap_units);
    return Outcome::done;
  }

  Outcome note(int letter, bool& sounding_queued) {
    // Semitones of the plain letters; an accidental moves within the octave only.
    static constexpr std::array<int, 7> kPlain = {10, 12, 1, 3, 5, 6, 8};  // A to G
    int semitone = kPlain[static_cast<std::size_t>(letter - 'A')];
    const int c = next();
    if (c == '#' || c == '+') {
      if (letter == 'E' || letter == 'B') illegal();
      ++semitone;
    } else if (c == '-') {
      if (letter == 'C' || letter == 'F') illegal();
      --semitone;
    } else if (c != kEnd) {
      put_back();
    }
    const int length = note_length();
    const int dot_count = dots();
    return sound(note_frequency_hz(semitone, settings_.octave), length, dot_count, sounding_queued);
  }

  Outcome key(bool& sounding_queued) {
    const int n = required_argument();
    if (n > kHighestKey) illegal();
    const int length = note_length();
    const int dot_count = dots();
    const int frequency_hz = n == 0 ? 0 : note_frequency_hz((n - 1) % 12 + 1, (n - 1) / 12);
    return sound(frequency_hz, length, dot_count, sounding_queued);
  }

  Outcome pause(bool& sounding_queued) {
    const int n = required_argument();
    if (n > kLongestLength) illegal();
    const int dot_count = dots();
    if (n == 0) return Outcome::done;
    return sound(0, n, dot_count, sounding_queued);
  }

  void mode() {
    switch (next()) {
      case 'L': settings_.articulation = Articulation::legato; break;
      case 'S': settings_.articulation = Articulation::staccato; break;
      case 'N': settings_.articulation = Articulation::normal; break;
      case 'F': settings_.play_mode = PlayMode::foreground; break;
      case 'B': settings_.play_mode = PlayMode::background; break;
      default: illegal();
    }
  }

  void call_string() {
    const Reference found = reference();
    if (found.type != kStringType) throw RunTimeError(error::kTypeMismatch);
    if (state_.depth == kMaxNesting) throw RunTimeError(error::kOutOfMemory);
    state_.suspended[static_cast<std::size_t>(state_.depth++)] = state_.current;
    state_.current = Source{variables_.string_at(found.location), 0};
  }

  Outcome command(bool& sounding_queued) {
    int c = next();
    if (c == kEnd) return Outcome::end;
    if (c >= 128) c -= 128;
    if (!is_command(c)) illegal();
    switch (c) {
      case 'N': return key(sounding_queued);
      case 'P': return pause(sounding_queued);
      case 'L': {
        const int length = required_argument();
        if (length == 0 || length > kLongestLength) illegal();
        settings_.default_length = length;
        break;
      }
      case 'O': {
        const int octave = required_argument();
        if (octave > 6) illegal();
        settings_.octave = octave;
        break;
      }
      case 'T': {
        const int tempo = argument().value_or(1);
        if (tempo < 32) illegal();
        settings_.tempo = tempo;
        break;
      }
      case '>':
        if (settings_.octave < 6) ++settings_.octave;
        break;
      case '<':
        if (settings_.octave > 0) --settings_.octave;
        break;
      case 'M': mode(); break;
      case 'X': call_string(); break;
      default: return note(c, sounding_queued);
    }
    return Outcome::done;
  }

  MusicSettings& settings_;
  NoteSink& sink_;
  const MusicVariables& variables_;
  ReadingState state_;
};

}  // namespace

void read_music(std::string_view text, MusicSettings& settings, NoteSink& sink,
                const MusicVariables& variables) {
  Reader(text, settings, sink, variables).run();
}

}  // namespace quib::machine::sound
