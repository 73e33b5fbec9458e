/*
 * Feeds music strings to read_music and checks what comes out: the entries queued, the settings
 * left behind and the error raised. The read and error_of helpers wrap the call with a sink that
 * has ample room, while tests about a full queue or a failure midway hold the sink themselves.
 * Settings carry over between strings only where a test passes the same MusicSettings again.
 * Variables named inside a string are served from maps, through references built by ref.
 */
#include "machine/sound/music_reader.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/run_time_error.h"

namespace quib::machine::sound {
namespace {

// One queue entry. In the expectations, kind 1 with a frequency is a sounding note, kind 1 at 0 Hz
// a rest, and kind 0 the silent gap after a note.
struct Queued {
  int kind = 0;
  int frequency_hz = 0;
  int units = 0;
  bool operator==(const Queued&) const = default;
};

// Lets gtest print a mismatched entry as its three numbers and not as raw bytes.
std::ostream& operator<<(std::ostream& out, const Queued& q) {
  return out << "{" << q.kind << ", " << q.frequency_hz << ", " << q.units << "}";
}

// Accepts while it has room; each wait makes room for one more entry.
class RecordingSink final : public NoteSink {
 public:
  explicit RecordingSink(int room = 1 << 30) : room_(room) {}
  // A refused entry is not recorded, so the reader has to offer it again after waiting.
  QueueResult queue_tone(int kind, int frequency_hz, int units) override {
    if (room_ == 0) return QueueResult::full;
    --room_;
    entries.push_back({kind, frequency_hz, units});
    return QueueResult::accepted;
  }
  void wait_for_room() override {
    ++waits;
    ++room_;
  }
  std::vector<Queued> entries;
  int waits = 0;

 private:
  int room_;
};

// Strings at locations 1 to 9, numbers at 10 and up.
class TestVariables final : public MusicVariables {
 public:
  // A location that was not set reads as an empty string. The view points into the map, so the
  // stored string must stay unchanged while it is in use.
  std::string_view string_at(std::uint16_t location) const override {
    const auto found = strings.find(location);
    return found == strings.end() ? std::string_view{} : std::string_view{found->second};
  }
  // The type byte is ignored, so references of different numeric types share one table; a location
  // that was not set reads as 0.
  Extended number_at(std::uint8_t, std::uint16_t location) const override {
    const auto found = numbers.find(location);
    return found == numbers.end() ? 0 : found->second;
  }
  std::map<int, std::string> strings;
  std::map<int, Extended> numbers;
};

// Builds the three bytes of a reference: the type, then the location with its low byte first, so
// ref(3, 1) is 03 01 00. The brace list keeps the zero byte, which a C string would cut off.
std::string ref(int type, int location) {
  return std::string{static_cast<char>(type), static_cast<char>(location & 0xFF),
                     static_cast<char>(location >> 8)};
}

// The string changes the caller's settings, so a second call continues in the octave and tempo the
// first one left.
std::vector<Queued> read(std::string_view text, MusicSettings& settings,
                         const MusicVariables& variables = NoVariables{}) {
  RecordingSink sink;
  read_music(text, settings, sink, variables);
  return sink.entries;
}

std::vector<Queued> read(std::string_view text) {
  MusicSettings settings;
  return read(text, settings);
}

// Returns 0 when the string is read without a run-time error; the settings and entries are thrown
// away.
int error_of(std::string_view text, const MusicVariables& variables = NoVariables{}) {
  MusicSettings settings;
  try {
    read(text, settings, variables);
  } catch (const RunTimeError& e) {
    return e.number();
  }
  return 0;
}

TEST(MusicReader, ThemeTuneGivesItsTwentyEntriesAndLeavesItsSettings) {
  MusicSettings settings;  // the start state: normal articulation
  const auto entries = read("T180 o2 P2 P8 L8 GGG L2 E-P24 P8 L8 FFF L2 D", settings);
  // A whole note lasts 96000 / tempo units, so at 180 a half is 266 and an eighth 66, fractions
  // dropped. Normal articulation sounds 7/8 and leaves 1/8 silent, each cut to a whole number: 66
  // gives 57 and 8, 266 gives 232 and 33.
  const Queued g{1, 392, 57}, f{1, 349, 57}, gap8{0, 0, 8}, gap33{0, 0, 33};
  const std::vector<Queued> expected = {
      {1, 0, 266}, {1, 0, 66}, g, gap8, g, gap8, g, gap8, {1, 311, 232}, gap33,
      {1, 0, 22},  {1, 0, 66}, f, gap8, f, gap8, f, gap8, {1, 294, 232}, gap33};
  EXPECT_EQ(entries, expected);
  EXPECT_EQ(settings.tempo, 180);
  EXPECT_EQ(settings.default_length, 2);
  EXPECT_EQ(settings.octave, 2);
}

TEST(MusicReader, CascadeTuneWalksDownTheOctavesAndStopsAtZero) {
  MusicSettings settings;
  EXPECT_TRUE(read(">>>", settings).empty());
  // Three steps up from octave 4 stop at 6, the highest.
  EXPECT_EQ(settings.octave, 6);
  const int expected_octaves[] = {5, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0};
  const int a_hz[] = {3520, 1760, 880, 440, 220, 110};
  const int c_hz[] = {2093, 1047, 523, 262, 131, 65};
  const int g_hz[] = {3136, 1568, 784, 392, 196, 98};
  for (int call = 0; call < 12; ++call) {
    const auto entries = read("t420<a32c32g32c32a32c32g32", settings);
    const int octave = expected_octaves[call];
    // Must hold before the tables are indexed: they start at octave 5, so 5 - octave would leave
    // them for an octave above 5.
    ASSERT_EQ(settings.octave, octave) << "call " << call;
    EXPECT_EQ(settings.tempo, 164);
    // Seven notes, each with its gap.
    ASSERT_EQ(entries.size(), 14u);
    const int hz[] = {a_hz[5 - octave], c_hz[5 - octave], g_hz[5 - octave], c_hz[5 - octave],
                      a_hz[5 - octave], c_hz[5 - octave], g_hz[5 - octave]};
    for (int note = 0; note < 7; ++note) {
      EXPECT_EQ(entries[2 * note], (Queued{1, hz[note], 15})) << "call " << call;
      EXPECT_EQ(entries[2 * note + 1], (Queued{0, 0, 2}));
    }
  }
  // From octave 0 the two steps up reach octave 2. The notes are quarters again, since the 32 in
  // the cascade applied to single notes and left the default length at 4.
  const auto after = read(">>cdefg", settings);
  const std::vector<Queued> expected = {{1, 262, 127}, {0, 0, 18}, {1, 294, 127}, {0, 0, 18},
                                        {1, 330, 127}, {0, 0, 18}, {1, 349, 127}, {0, 0, 18},
                                        {1, 392, 127}, {0, 0, 18}};
  EXPECT_EQ(after, expected);
}

TEST(MusicReader, NotesRestsAndNumbersFollowTheNotation) {
  // Start settings: tempo 120, length 4, octave 4; C there is 1047 Hz, A 1760 Hz.
  struct Case {
    std::string text;
    std::vector<Queued> expected;
  };
  // A quarter is 200 units here: 175 + 25 normally, 150 + 50 after MS, and 200 with no gap after
  // ML. Each dot adds half of the previous part, so P4.. is 200 + 100 + 50 = 350. C0 falls back to
  // the default length, while P0 queues nothing.
  const Case cases[] = {
      {"", {}},
      {"P0", {}},
      {"C0", {{1, 1047, 175}, {0, 0, 25}}},
      {"N0", {{1, 0, 200}}},
      {"N37;8", {{1, 523, 87}, {0, 0, 12}}},  // key 37 is the C of octave 3; length after ";"
      {"A-", {{1, 1661, 175}, {0, 0, 25}}},   // the G sharp of the same octave
      {"G#", {{1, 1661, 175}, {0, 0, 25}}},
      {"T180C8.", {{1, 1047, 86}, {0, 0, 12}}},   // dotted eighth: 66 + 33 units
      {"c # 8 .", {{1, 1109, 131}, {0, 0, 18}}},  // spaces change nothing: C#8. at tempo 120
      {"T1 80 C8", {{1, 1047, 57}, {0, 0, 8}}},
      {"E-P24", {{1, 1245, 175}, {0, 0, 25}, {1, 0, 33}}},
      {"MSC", {{1, 1047, 150}, {0, 0, 50}}},
      {"MLC P4..", {{1, 1047, 200}, {1, 0, 350}}},
      {"C;D", {{1, 1047, 175}, {0, 0, 25}, {1, 1175, 175}, {0, 0, 25}}},
      {"C300", {{1, 1047, 15}, {0, 0, 2}}},    // length 300 is 44 modulo 256
      {"\xC3", {{1, 1047, 175}, {0, 0, 25}}},  // bit 7 ignored at a command position
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.text), c.expected) << '"' << c.text << '"';
}

TEST(MusicReader, SettingsTakeTheirNumberModulo256) {
  struct Case {
    std::string text;
    int tempo, length, octave;
  };
  // The range is checked after the modulo: T288 becomes 32 and passes, and T-100 becomes 156. D4h
  // is T with bit 7 set; its literal is split because the hex escape would otherwise take in the
  // digits after it.
  const Case cases[] = {
      {"T420", 164, 4, 4},
      {"T288", 32, 4, 4},
      {"T300", 44, 4, 4},
      {"L264", 120, 8, 4},
      {"t255 l64 o0", 255, 64, 0},
      {"T-100", 156, 4, 4},
      {"O+3", 120, 4, 3},
      {"O;", 120, 4, 0},
      {"T00180", 180, 4, 4},
      {"T0180 O2", 180, 4, 2},
      {">>>>", 120, 4, 6},
      {"O0<<", 120, 4, 0},
      {"\xD4"
       "200",
       200, 4, 4},
  };
  for (const Case& c : cases) {
    MusicSettings settings;
    // Commands that only change settings queue nothing.
    EXPECT_TRUE(read(c.text, settings).empty()) << c.text;
    EXPECT_EQ(settings.tempo, c.tempo) << c.text;
    EXPECT_EQ(settings.default_length, c.length) << c.text;
    EXPECT_EQ(settings.octave, c.octave) << c.text;
  }
  MusicSettings upper, lower;
  read("T150O3MSMB", upper);
  read("t150o3msmb", lower);
  // Checked against fixed values first, so the comparison with the upper-case run cannot pass
  // merely because both were ignored.
  EXPECT_EQ(lower.articulation, Articulation::staccato);
  EXPECT_EQ(lower.play_mode, PlayMode::background);
  EXPECT_EQ(lower.tempo, upper.tempo);
  EXPECT_EQ(lower.octave, upper.octave);
  EXPECT_EQ(lower.articulation, upper.articulation);
  EXPECT_EQ(lower.play_mode, upper.play_mode);
}

TEST(MusicReader, FailuresRaiseTheirErrors) {
  // T287 and T256 become 31 and 0, below the lowest tempo of 32, while L65, O7 and N85 lie just
  // past their upper limits. Bit 7 is ignored only where a command starts, so M followed by CCh
  // fails. Error 13 marks a reference of the wrong type: X needs a string, T= a number.
  const std::pair<std::string, int> cases[] = {
      {"T287", 5},
      {"T256", 5},
      {"T31", 5},
      {"T", 5},
      {"TC", 5},
      {"T+", 5},
      {"O-", 5},
      {"L0", 5},
      {"L65", 5},
      {"L", 5},
      {"O7", 5},
      {"N85", 5},
      {"N", 5},
      {"P65", 5},
      {"P", 5},
      {"C65", 5},
      {"C-", 5},
      {"B#", 5},
      {"B+", 5},
      {"E#", 5},
      {"E+", 5},
      {"F-", 5},
      {"M", 5},
      {"MX", 5},
      {"L8.", 5},
      {";", 5},
      {",", 5},
      {"#", 5},
      {"H", 5},
      {"=", 5},
      {"\xE1", 5},
      {"\x80", 5},
      {"M\xCC", 5},
      {"T00180C", 5},
      {"C123456", 5},
      {"X", 5},
      {"X\x03\x01", 5},
      {"T=\x09\x01\x00", 5},
      {"X" + ref(2, 1), 13},
      {"X" + ref(4, 1), 13},
      {"T=" + ref(3, 1), 13},
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(error_of(text), number) << '"' << text << '"';
}

TEST(MusicReader, AnErrorKeepsWhatCameBeforeIt) {
  MusicSettings settings;
  RecordingSink sink;
  EXPECT_THROW(read_music("T200 C , D", settings, sink, NoVariables{}), RunTimeError);
  // Settings take effect as the string is read and are not rolled back by a later error.
  EXPECT_EQ(settings.tempo, 200);
  EXPECT_EQ(sink.entries.size(), 2u);  // the C and its gap; the D is never read
}

TEST(MusicReader, VariablesAreReadThroughTheProgramsReferences) {
  TestVariables vars;
  vars.strings[1] = "CD";
  vars.numbers[10] = 180;
  vars.numbers[11] = 2.5;  // rounds to 2, ties to even
  MusicSettings settings;
  const auto entries =
      read("T=" + ref(4, 10) + "O=" + ref(8, 11) + "X" + ref(3, 1) + "E", settings, vars);
  EXPECT_EQ(settings.tempo, 180);
  EXPECT_EQ(settings.octave, 2);
  // C, D and E with a gap after each, so the notes sit at the even positions.
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0].frequency_hz, 262);
  EXPECT_EQ(entries[2].frequency_hz, 294);
  EXPECT_EQ(entries[4].frequency_hz, 330);  // back in the outer string after the called one
  EXPECT_EQ(read("X" + ref(3, 9) + "C", settings, vars).size(), 2u);  // an empty string
}

TEST(MusicReader, StringsNestFiveLevelsDeep) {
  TestVariables vars;
  // Each string plays a C and calls the next. Starting from string 2 passes through 2, 3, 4, 5 and
  // 6, five levels with five notes and their gaps; starting from string 1 needs a sixth.
  for (int level = 1; level <= 5; ++level) vars.strings[level] = "C" + ("X" + ref(3, level + 1));
  vars.strings[6] = "C";
  MusicSettings settings;
  EXPECT_EQ(read("X" + ref(3, 2), settings, vars).size(), 10u);  // five levels: allowed

  RecordingSink sink;
  try {
    read_music("X" + ref(3, 1), settings, sink, vars);
    ADD_FAILURE() << "six levels were read";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.number(), error::kOutOfMemory);
  }
  EXPECT_EQ(sink.entries.size(), 10u);  // the notes before the sixth level stay queued
  // A string that calls itself is ended by the same depth limit.
  vars.strings[7] = "X" + ref(3, 7);
  EXPECT_EQ(error_of("X" + ref(3, 7), vars), error::kOutOfMemory);
}

TEST(MusicReader, AFullQueueReadsTheCommandAgainWithoutRepeatingWhatWasAccepted) {
  TestVariables vars;
  vars.strings[1] = "CD";
  MusicSettings settings;
  RecordingSink sink(0);  // full from the start; every wait makes room for one entry
  // The refusals fall inside the called string as well as after it, so the reader must keep its
  // place at both levels while it waits.
  read_music("X" + ref(3, 1) + "T150 E", settings, sink, vars);
  const std::vector<Queued> expected = {{1, 1047, 175}, {0, 0, 25},     {1, 1175, 175},
                                        {0, 0, 25},     {1, 1319, 140}, {0, 0, 20}};
  EXPECT_EQ(sink.entries, expected);
  // Six entries for six waits: each entry is refused once and then accepted once.
  EXPECT_EQ(sink.waits, 6);
}

}  // namespace
}  // namespace quib::machine::sound
