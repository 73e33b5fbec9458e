// The trace recorder: its records, replayed, write exactly the lines the calls write directly,
// for every kind of line and value, across blocks, and with the trace's switches.
#include "machine/trace_recording.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quib::machine {
namespace {

using namespace std::literals;

// The same calls, made on any trace.
void make_calls(Trace& t) {
  // Long enough to outgrow the 1 and 64 byte blocks used below, so a record larger than its block
  // is covered too.
  const std::string long_text(300, 'x');
  t.op(0, "set_screen_mode", {std::int64_t{13}});
  t.op(1, "print_text", {"\"quoted\" \\ \x07 \x7f \xe9\xff"sv});
  t.op(2, "set_first_point", {0.1f * 1.0, 90.0});  // widened singles, a whole number
  t.op(3, "random_next", {}, 1e-7);
  // Kept in a named string because the call receives only a view of it.
  const std::string joined = "a" + long_text;
  t.op(4, "join_strings", {"a"sv, std::string_view(long_text)}, std::string_view(joined));
  t.op(5, "read_pixel", {-1.5, 1e300}, std::int64_t{-32768});
  // The sv suffix keeps the length of 1; taken as a C string, this would be empty.
  t.op(6, "char_as_string", {std::int64_t{0}}, "\0"sv);
  t.entry(7, 1, 65535, 18);
  t.player(8, true);
  t.player(9, false);
  t.scene(10, "greeting cycle 2");
  t.error(11, 5, "Illegal function call");
  t.end(12, true);
  t.end(13, false);
  // A tick too large for 32 bits, which the record must carry whole.
  t.op(9'000'000'000'000, "end_program", {});
}

std::vector<std::string> direct(bool ops, bool events) {
  std::vector<std::string> lines;
  // Each line is copied, as the callback gets only a view.
  Trace t([&](std::string_view line) { lines.emplace_back(line); });
  t.ops = ops;
  t.events = events;
  make_calls(t);
  return lines;
}

// Records the calls into blocks and replays each block into a second trace as it is handed over,
// so the result can be compared line for line with that of direct.
std::vector<std::string> replayed(bool ops, bool events, std::size_t block_bytes) {
  std::vector<std::string> lines;
  Trace json([&](std::string_view line) { lines.emplace_back(line); });
  int blocks = 0;
  TraceRecorder recorder(
      [&](std::string& block) {
        replay_trace(block, json);
        ++blocks;
        block.clear();
      },
      block_bytes);
  // The switches are set on the recorder alone; the replaying trace keeps its defaults, so what is
  // left out must be left out while recording.
  recorder.ops = ops;
  recorder.events = events;
  make_calls(recorder);
  // Hands over the last, partly filled block; without it the lines still held there would be
  // missing.
  recorder.flush();
  // With a limit of one byte each record fills a block by itself, so blocks and lines must agree
  // in number, with no empty block from the flush.
  if (block_bytes == 1) {
    EXPECT_EQ(blocks, static_cast<int>(lines.size()));
  }
  return lines;
}

TEST(TraceRecording, ReplayedRecordsWriteTheLinesTheCallsWrite) {
  struct Case {
    bool ops;
    bool events;
    std::size_t block_bytes;
  };
  for (const Case& c : {Case{true, true, 1 << 18}, Case{true, true, 1}, Case{false, true, 64},
                        Case{true, false, 1 << 18}}) {
    const auto expected = direct(c.ops, c.events);
    EXPECT_EQ(replayed(c.ops, c.events, c.block_bytes), expected)
        << "ops " << c.ops << ", events " << c.events << ", blocks of " << c.block_bytes;
  }
  // What the direct lines are, so that a fault in both would show.
  const auto lines = direct(true, true);
  ASSERT_EQ(lines.size(), 15u);
  // Bytes above 0x7f come out as the characters of the same code, 0xe9 as é, while 0x07 and 0x7f
  // are escaped.
  EXPECT_EQ(lines[1], R"({"tick":1,"op":"print_text","args":["\"quoted\" \\ \u0007 \u007f éÿ"]})");
  EXPECT_EQ(lines[2], R"({"tick":2,"op":"set_first_point","args":[0.10000000149011612,90.0]})");
  EXPECT_EQ(lines[3], R"({"tick":3,"op":"random_next","args":[],"result":1e-07})");
  EXPECT_EQ(lines[5], R"({"tick":5,"op":"read_pixel","args":[-1.5,1e+300],"result":-32768})");
  EXPECT_EQ(lines[6], R"({"tick":6,"op":"char_as_string","args":[0],"result":"\u0000"})");
  EXPECT_EQ(lines[7], R"({"tick":7,"entry":[1,65535,18]})");
  EXPECT_EQ(lines[11], R"({"tick":11,"error":5,"message":"Illegal function call"})");
  EXPECT_EQ(lines[12], R"({"tick":12,"end":"error"})");
}

}  // namespace
}  // namespace quib::machine
