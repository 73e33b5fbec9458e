// quib-render end to end: the VGA show's final text screen, trace, frames, screenshot and
// sound from one render; the overwrite rule; the exit codes.
#include <sndfile.h>

#include <regex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "media/png_file.h"
#include "run_tool.h"
#include "show/common/crash_screen.h"

namespace quib::test {
namespace {

using nlohmann::json;

// The data folder that renders get through --dir. The run-time error test passes an empty folder
// in its place to make the show fail.
const std::string kShare = std::string(QUIB_BINARY_DIR) + "/share";

// Parses one JSON value from each line; a malformed line throws and so fails the test that called.
std::vector<json> parse_lines(const std::string& text) {
  std::vector<json> lines;
  for (const auto& line : split_lines(text)) lines.push_back(json::parse(line));
  return lines;
}

// Builds a call in the form the trace is reduced to. A braced argument such as {13} becomes the
// array [13], but empty braces would become null, so calls without arguments pass json::array().
json op(const std::string& name, json args) { return json{{"op", name}, {"args", args}}; }

// One whole VGA render with every output, shared by the tests of this suite.
class VgaRender : public testing::Test {
 protected:
  // gtest calls this once, before the suite's first test, so the tests share one render and must
  // only read its outputs. The exit code is not checked here but in the first test.
  static void SetUpTestSuite() {
    // The folder has to exist before the run, whose arguments are paths inside it.
    folder_ = new TempFolder;
    // An earlier final text is replaced because of -y.
    std::ofstream(*folder_ / "final.txt") << "old";
    run_ = new ToolRun(run_tool(
        "quib-render",
        {"vga", "--clock", "12:00:00", "--dir", kShare, "-q", "-y", "--final-text",
         (*folder_ / "final.txt").string(), "--trace", (*folder_ / "trace.jsonl").string(),
         "--screenshot", (*folder_ / "end.png").string(), "--wav", (*folder_ / "show.wav").string(),
         "--frames", (*folder_ / "frames").string(), "--every", "5000"}));
  }
  // Runs after the suite's last test. If the setup stopped early a pointer is still null, and
  // deleting null does nothing.
  static void TearDownTestSuite() {
    delete run_;
    delete folder_;
  }
  // Both accessors dereference pointers that are set only between the suite's setup and teardown,
  // so they are for use inside its tests.
  static const ToolRun& run() { return *run_; }
  static const TempFolder& folder() { return *folder_; }

 private:
  static inline TempFolder* folder_ = nullptr;
  static inline ToolRun* run_ = nullptr;
};

TEST_F(VgaRender, EndsThroughEndProgramWithASummary) {
  EXPECT_EQ(run().exit_code, 0) << run().err;
  // The tick count is taken from standard error, so the summary must be printed there even though
  // the run had -q.
  EXPECT_GT(ticks_played(run().err), 0) << run().err;
}

TEST_F(VgaRender, FinalTextIsTheCrashScreenWrappedAtFortyColumns) {
  const auto lines = split_lines(read_file(folder() / "final.txt"));
  // 25 rows of text, an empty line, then 25 rows of attributes: text row r (from 0) is lines[r],
  // and its attributes are lines[26 + r].
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_EQ(lines[25], "");
  const std::string_view texts[] = {show::kCrashBorder, show::kCrashFirstMessage,
                                    show::kCrashSecondMessage, show::kCrashBorder};
  for (int i = 0; i < 4; ++i) {
    const std::string text(texts[i]);
    // Each text is 76 characters long, 40 on its first row and 36 on its second, padded with 4
    // blanks. For i = 1 that is rows 3 and 4: lines[2] and lines[3], with attributes in lines[28]
    // and lines[29].
    EXPECT_EQ(lines[2 * i], text.substr(0, 40)) << "row " << 2 * i + 1;
    EXPECT_EQ(lines[2 * i + 1], text.substr(40) + std::string(4, ' ')) << "row " << 2 * i + 2;
    // Blinking red (84h) on the border rows, red (04h) on the message rows, for every cell
    // written: 40 on the first row of a line, 36 on its second.
    const std::string attribute = (i == 0 || i == 3) ? "84" : "04";
    std::string first, second;
    for (int c = 0; c < 40; ++c) first += attribute;
    for (int c = 0; c < 36; ++c) second += attribute;
    EXPECT_EQ(lines[26 + 2 * i], first) << "attributes of row " << 2 * i + 1;
    // 36 written cells at two hex digits each make 72 characters; the attributes of the last four
    // cells are left unchecked.
    EXPECT_EQ(lines[26 + 2 * i + 1].substr(0, 72), second) << "attributes of row " << 2 * i + 2;
  }
  // Here rows count from 1, so row 9, which the empty print_line passed over, is lines[8].
  for (int row = 9; row <= 25; ++row) EXPECT_EQ(lines[row - 1], std::string(40, ' ')) << row;
}

TEST_F(VgaRender, TraceListsTheCallsInOrderAndEndsWithTheCrashScreen) {
  const auto lines = parse_lines(read_file(folder() / "trace.jsonl"));
  ASSERT_GT(lines.size(), 20u);
  std::vector<json> ops;
  std::int64_t tick = 0;
  for (const auto& line : lines) {
    // Ticks may repeat, since several calls can happen at one moment, but must never go back.
    // ASSERT stops at the first step back.
    ASSERT_GE(line.at("tick").get<std::int64_t>(), tick) << line;
    tick = line.at("tick");
    // Only calls have an "op" key; player events and the end record are left out, so they cannot
    // break up the sequence compared below.
    if (line.contains("op")) ops.push_back(json{{"op", line["op"]}, {"args", line["args"]}});
  }
  // After the loop, tick is that of the last line, which must agree with the length given in the
  // run's summary.
  EXPECT_EQ(tick, ticks_played(run().err));
  // The exit sequence begins after end_program; its first step stops the player.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], (json{{"tick", tick}, {"end", "end_program"}}));
  EXPECT_EQ(lines.back(), (json{{"tick", tick}, {"player", "stop"}}));
  EXPECT_EQ(ops.front(), op("set_screen_mode", {13}));
  const std::string border(show::kCrashBorder);
  const std::vector<json> finale = {op("set_screen_mode", {0}),
                                    op("clear_screen", json::array()),
                                    op("set_text_colour", {20}),
                                    op("print_line", {border}),
                                    op("set_text_colour", {4}),
                                    op("print_line", {std::string(show::kCrashFirstMessage)}),
                                    op("print_line", {std::string(show::kCrashSecondMessage)}),
                                    op("set_text_colour", {20}),
                                    op("print_line", {border}),
                                    op("print_line", {""}),
                                    op("end_program", json::array())};
  // Without this check, a trace with fewer than 11 calls would put the iterator below before the
  // start of the vector.
  ASSERT_GE(ops.size(), finale.size());
  EXPECT_EQ(std::vector<json>(ops.end() - static_cast<long>(finale.size()), ops.end()), finale);
}

TEST_F(VgaRender, FramesEveryNTicksFromZeroToTheEnd) {
  const std::int64_t end = ticks_played(run().err);
  ASSERT_GT(end, 0);
  std::vector<std::string> expected;
  // The end tick itself is included: a frame that falls due exactly when the show ends is still
  // written. An end at 12000 gives frames 0, 5000 and 10000.
  for (std::int64_t t = 0; t <= end; t += 5000) {
    char name[32];
    // Eight digits with leading zeros make the order of names the order of ticks, which the sort
    // below relies on. The cast matches %lld, as int64_t may be plain long.
    std::snprintf(name, sizeof name, "frame_%08lld.png", static_cast<long long>(t));
    expected.push_back(name);
  }
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder() / "frames"))
    names.push_back(entry.path().filename().string());
  // A directory iterator gives its entries in no particular order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, expected);
  // The show opens in mode 13 and its last frame is the crash screen in text mode.
  const auto first = media::read_png(folder() / "frames" / expected.front());
  EXPECT_EQ(first.width, 320);
  EXPECT_EQ(first.height, 200);
}

TEST_F(VgaRender, ScreenshotIsTheRedCrashScreen) {
  const auto picture = media::read_png(folder() / "end.png");
  // 720 by 400 for 40 columns and 25 rows makes each character cell 18 by 16 pixels.
  ASSERT_EQ(picture.width, 720);
  ASSERT_EQ(picture.height, 400);
  std::size_t red = 0;
  // Three bytes a pixel, so i / 3 is the pixel's number in the message below.
  for (std::size_t i = 0; i < picture.rgb.size(); i += 3) {
    const bool black = picture.rgb[i] == 0 && picture.rgb[i + 1] == 0 && picture.rgb[i + 2] == 0;
    const bool is_red =
        picture.rgb[i] == 0xAA && picture.rgb[i + 1] == 0 && picture.rgb[i + 2] == 0;
    // ASSERT ends the test at the first wrong pixel; with EXPECT a wrong colour could be reported
    // for each of the 288,000.
    ASSERT_TRUE(black || is_red) << "pixel " << i / 3;
    red += is_red ? 1 : 0;
  }
  // An entirely black picture would pass the loop above, so some text must really be visible.
  EXPECT_GT(red, 1000u);
}

TEST_F(VgaRender, SoundLastsAsLongAsTheShow) {
  // libsndfile wants the format field to be zero when a file is opened for reading; sf_open then
  // fills in the whole struct, which stays usable after sf_close.
  SF_INFO info{};
  SNDFILE* file = sf_open((folder() / "show.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  sf_close(file);
  EXPECT_EQ(info.samplerate, 48000);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  // A tick is 2048 cycles of a 1,193,180 Hz timer: 10,000 ticks last about 17.164 s, or some
  // 823,882 samples at 48 kHz.
  const double seconds = static_cast<double>(ticks_played(run().err)) * 2048 / 1193180;
  // One sample of leeway, because the file holds a whole number of frames while the computed
  // length is a fraction.
  EXPECT_NEAR(static_cast<double>(info.frames), seconds * 48000, 1.0);
}

TEST_F(VgaRender, SameInputsGiveTheSameBytes) {
  TempFolder again;
  // This run asks for neither frames, screenshot nor final text, so the comparison also shows that
  // trace and sound do not depend on the other outputs chosen.
  const auto second = run_tool(
      "quib-render", {"vga", "--clock", "12:00:00", "--dir", kShare, "-q", "--trace",
                      (again / "trace.jsonl").string(), "--wav", (again / "show.wav").string()});
  ASSERT_EQ(second.exit_code, 0) << second.err;
  // EXPECT_TRUE on a comparison, not EXPECT_EQ, so that a mismatch does not print both files in
  // full.
  EXPECT_TRUE(read_file(again / "trace.jsonl") == read_file(folder() / "trace.jsonl"));
  EXPECT_TRUE(read_file(again / "show.wav") == read_file(folder() / "show.wav"));
}

// The 64-bit FNV-1a hash: XOR with the byte first, then multiply, with the product wrapping modulo
// 2^64. An empty string gives the starting value.
std::uint64_t fnv1a(const std::string& bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  // The bytes must be unsigned: where char is signed, 0xFF would widen to 64 one-bits and change
  // the hash.
  for (const unsigned char c : bytes) hash = (hash ^ c) * 0x100000001b3ULL;
  return hash;
}

// The sound of each show is the same file, byte for byte, however it is made: the digests were
// taken when the whole sound was rendered at once after the run.
TEST(Render, EachShowsWavIsTheFileItHasAlwaysBeen) {
  struct Case {
    std::string show;
    std::string rate_hz;
    std::uint64_t wav_fnv;
  };
  // The elements name Case because a range-for cannot deduce a type from bare nested braces.
  for (const Case& c :
       {Case{"vga", "48000", 0x491aafedfc1258a2ULL}, Case{"cga", "44100", 0xb20426b25b03115fULL}}) {
    TempFolder folder;
    const auto run =
        run_tool("quib-render", {c.show, "--clock", "12:00:00", "--dir", kShare, "-q", "--rate",
                                 c.rate_hz, "--wav", (folder / "show.wav").string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // A single changed byte, header included, gives another digest, so an intended change to a
    // show's sound or to its rendering needs new digests here.
    EXPECT_EQ(fnv1a(read_file(folder / "show.wav")), c.wav_fnv) << c.show;
  }
}

TEST(Render, ARunTimeErrorEndsWithCode3AndCompleteOutputs) {
  TempFolder empty;  // no picture file here
  TempFolder out;
  const auto run =
      run_tool("quib-render",
               {"vga", "--clock", "12:00:00", "--dir", empty.path().string(), "-q", "--stdout",
                (out / "stdout.txt").string(), "--trace", (out / "trace.jsonl").string(),
                "--final-text", (out / "final.txt").string()});
  // Code 3 tells an error inside the show apart from outputs that cannot be written (1) and usage
  // errors (2).
  EXPECT_EQ(run.exit_code, 3) << run.err;
  // The address is checked for its form only, four hex digits on each side of the colon.
  const std::regex report("File not found in module QUIB_FIN at address [0-9A-F]{4}:[0-9A-F]{4}");
  EXPECT_TRUE(std::regex_search(run.err, report)) << run.err;
  // The report went to the redirected standard output (after all the show's printed text),
  // without the key prompt.
  const std::string stdout_text = read_file(out / "stdout.txt");
  // The last occurrence is taken because the show's own text comes first; at + 2 then steps over
  // the leading CR and LF.
  const auto at = stdout_text.rfind("\r\nFile not found");
  ASSERT_NE(at, std::string::npos);
  // regex_match has to cover the whole rest of the file, so a key prompt after the report would
  // fail here.
  EXPECT_TRUE(std::regex_match(
      stdout_text.substr(at + 2),
      std::regex("File not found in module QUIB_FIN at address [0-9A-F]{4}:[0-9A-F]{4}\r\n")));
  // The picture is loaded in mode 13, where the script stops.
  EXPECT_EQ(read_file(out / "final.txt"), "graphics\n");
  const auto lines = parse_lines(read_file(out / "trace.jsonl"));
  // The error, the exit sequence beginning, and the player's stop as its first step.
  ASSERT_GE(lines.size(), 3u);
  const std::int64_t tick = lines.back().at("tick");
  // All three closing records carry the same tick: no time passes between the error and the
  // player's stop.
  EXPECT_EQ(lines[lines.size() - 3],
            (json{{"tick", tick}, {"error", 53}, {"message", "File not found"}}));
  EXPECT_EQ(lines[lines.size() - 2], (json{{"tick", tick}, {"end", "error"}}));
  EXPECT_EQ(lines.back(), (json{{"tick", tick}, {"player", "stop"}}));
}

TEST(Render, AnExistingFileIsRefusedWithoutYAndLeftAlone) {
  TempFolder out;
  std::ofstream(out / "trace.jsonl") << "keep me";
  const auto run = run_tool("quib-render", {"vga", "-q", "--trace", (out / "trace.jsonl").string(),
                                            "--screenshot", (out / "end.png").string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("-y"), std::string::npos) << run.err;
  EXPECT_EQ(read_file(out / "trace.jsonl"), "keep me");
  // end.png did not exist and could have been written, yet it is absent: one refused output stops
  // the run before it leaves others behind.
  EXPECT_EQ(out.names(), std::vector<std::string>{"trace.jsonl"});
  // Frames left by an earlier run count as existing outputs too.
  std::filesystem::create_directory(out / "frames");
  // Frames start at tick 0, so this name clashes with the first frame of a run whatever its step.
  std::ofstream(out / "frames" / "frame_00000000.png") << "earlier";
  const auto frames = run_tool("quib-render", {"vga", "-q", "--frames", (out / "frames").string()});
  EXPECT_EQ(frames.exit_code, 1);
  EXPECT_EQ(read_file(out / "frames" / "frame_00000000.png"), "earlier");
}

TEST(Render, AnUnwritableFolderGivesCode1AndNoPartialFile) {
  TempFolder out;
  // A regular file in the place of a folder makes the path plain/x impossible to create.
  std::ofstream(out / "plain") << "a file, not a folder";
  for (const std::string option : {"--screenshot", "--trace", "--wav", "--frames"}) {
    const auto run =
        run_tool("quib-render", {"vga", "-q", "--final-text", (out / "final.txt").string(), option,
                                 (out / "plain" / "x").string()});
    EXPECT_EQ(run.exit_code, 1) << option << ": " << run.err;
    // final.txt could be written, but must not be left behind when another output fails. That also
    // gives the next option the same starting folder.
    EXPECT_EQ(out.names(), std::vector<std::string>{"plain"}) << option;
  }
}

TEST(Render, TwoOutputsOnOneFileAreAUsageErrorAndWriteNothing) {
  TempFolder out;
  std::filesystem::create_directory(out / "sub");
  std::ofstream(out / "kept") << "an earlier file";
  std::filesystem::create_hard_link(out / "kept", out / "hard");
  std::filesystem::create_symlink(out / "kept", out / "soft");
  const std::string x = (out / "x").string();
  // One file reached in different ways: the same path, a path through "..", a relative path, a
  // hard link, a symbolic link. The last two pairs set the frames folder against an output of the
  // same path and one named like a frame inside it.
  const std::vector<std::vector<std::string>> cases = {
      {"--wav", x, "--trace", x},
      {"--screenshot", x, "--final-text", (out / "sub" / ".." / "x").string()},
      {"--stdout", x, "--trace", "./" + std::filesystem::relative(x).string()},
      {"--wav", (out / "kept").string(), "--trace", (out / "hard").string()},
      {"--wav", (out / "soft").string(), "--screenshot", (out / "kept").string()},
      {"--frames", (out / "f").string(), "--screenshot", (out / "f").string()},
      {"--frames", (out / "f").string(), "--wav", (out / "f" / "frame_00000010.png").string()},
  };
  for (const auto& pair : cases) {
    // With -y an existing file is no reason to refuse, so the code 2 below comes from the clash
    // between the two outputs.
    std::vector<std::string> args = {"vga", "-q", "-y", "--clock", "12:00:00", "--dir", kShare};
    args.insert(args.end(), pair.begin(), pair.end());
    const auto run = run_tool("quib-render", args);
    EXPECT_EQ(run.exit_code, 2) << pair[1] << " " << pair[3] << ": " << run.err;
    EXPECT_NE(run.err.find(pair[0]), std::string::npos) << run.err;
    // Neither x nor f has appeared, so the clash is found before anything is created.
    EXPECT_EQ(out.names(), (std::vector<std::string>{"hard", "kept", "soft", "sub"}));
    EXPECT_EQ(read_file(out / "kept"), "an earlier file");
  }
}

TEST(Render, UsageErrorsGiveCode2) {
  // The cases include an unknown show, no arguments at all, clocks out of range, without seconds
  // or empty, a video name with an unsupported ending, and a step of 0, which would never move on
  // to a next frame.
  const std::vector<std::vector<std::string>> cases = {
      {"ega"},
      {},
      {"vga", "--clock", "25:00:00"},
      {"vga", "--clock", "12:00"},
      {"vga", "--clock", ""},
      {"vga", "--video", "show.avi"},
      {"vga", "--fps", "60"},
      {"vga", "--every", "0"},
      {"vga", "--no-such-option"},
  };
  for (const auto& args : cases) {
    const auto run = run_tool("quib-render", args);
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_EQ(run.exit_code, 2) << joined << run.err;
    EXPECT_FALSE(run.err.empty()) << joined;
  }
  // Run again on its own because the loop asks only for some message; this one must name the
  // endings that are accepted.
  const auto video = run_tool("quib-render", {"vga", "--video", "show.avi"});
  EXPECT_NE(video.err.find(".mkv or .mp4"), std::string::npos) << video.err;
}

}  // namespace
}  // namespace quib::test
