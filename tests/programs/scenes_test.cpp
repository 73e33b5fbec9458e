// The shows' scene marks: `quib-render --scenes` lists what the trace's scene lines say, the
// marks sit where their scenes begin, and they change nothing else the trace records.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "run_tool.h"

namespace quib::test {
namespace {

using nlohmann::json;

const std::string kShare = std::string(QUIB_BINARY_DIR) + "/share";

struct SceneCase {
  std::string show;
  std::vector<std::string> names;  // in order
  // FNV-1a of the trace at 12:00:00 with its scene lines left out, as it was before the
  // shows had any marks: the marks must leave every other line as it was.
  std::uint64_t unmarked_trace_fnv;
};

std::vector<std::string> cycle_names(int cycles) {
  std::vector<std::string> names;
  for (int c = 1; c <= cycles; ++c) {
    names.push_back("greeting cycle " + std::to_string(c));
    names.push_back("noise phase " + std::to_string(c));
  }
  return names;
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::uint64_t fnv1a(std::uint64_t hash, const std::string& bytes) {
  for (const unsigned char c : bytes) hash = (hash ^ c) * 0x100000001b3ULL;
  return hash;
}

class Scenes : public testing::TestWithParam<SceneCase> {};

TEST_P(Scenes, ListMatchesTheTraceAndTheMarksChangeNothingElse) {
  const SceneCase& c = GetParam();
  TempFolder folder;
  const std::string trace_path = (folder / "trace.jsonl").string();
  const ToolRun traced = run_tool(
      "quib-render", {c.show, "--clock", "12:00:00", "--dir", kShare, "-q", "--trace", trace_path});
  ASSERT_EQ(traced.exit_code, 0) << traced.err;
  const ToolRun listed =
      run_tool("quib-render", {c.show, "--clock", "12:00:00", "--dir", kShare, "--scenes"});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;

  std::vector<json> trace;
  std::uint64_t unmarked = 0xcbf29ce484222325ULL;
  std::vector<std::string> from_trace;
  for (const std::string& line : split_lines(read_file(trace_path))) {
    trace.push_back(json::parse(line));
    if (trace.back().contains("scene")) {
      from_trace.push_back(std::to_string(trace.back()["tick"].get<std::int64_t>()) + " " +
                           trace.back()["scene"].get<std::string>());
    } else {
      unmarked = fnv1a(unmarked, line + "\n");
    }
  }
  EXPECT_EQ(unmarked, c.unmarked_trace_fnv);

  // Each listed line: tick, m:ss.cc of that tick, name; the same ticks and names as the trace.
  std::vector<std::string> from_list;
  std::vector<std::string> names;
  for (const std::string& line : split_lines(listed.out)) {
    const auto first = line.find(' ');
    const auto second = line.find(' ', first + 1);
    ASSERT_NE(second, std::string::npos) << line;
    const std::int64_t tick = std::stoll(line.substr(0, first));
    const std::int64_t hundredths = tick * 2048 * 100 / 1193180;
    char time[32];
    std::snprintf(
        time, sizeof time, "%lld:%02lld.%02lld", static_cast<long long>(hundredths / 6000),
        static_cast<long long>(hundredths / 100 % 60), static_cast<long long>(hundredths % 100));
    EXPECT_EQ(line.substr(first + 1, second - first - 1), time) << line;
    from_list.push_back(line.substr(0, first) + " " + line.substr(second + 1));
    names.push_back(line.substr(second + 1));
  }
  EXPECT_EQ(from_list, from_trace);
  EXPECT_EQ(names, c.names);

  // Where the marks sit: a noise phase's first call plots its marker pixel at (10, 10), the
  // crash screen's is the switch to text mode, and the opening's is the program's first call.
  for (std::size_t i = 0; i < trace.size(); ++i) {
    if (!trace[i].contains("scene")) continue;
    const std::string name = trace[i]["scene"];
    std::size_t next = i + 1;
    while (next < trace.size() && !trace[next].contains("op")) ++next;
    ASSERT_LT(next, trace.size()) << name;
    const json& call = trace[next];
    if (name.starts_with("noise phase")) {
      EXPECT_EQ(call,
                (json{{"tick", trace[i]["tick"]}, {"op", "set_first_point"}, {"args", {10, 10}}}))
          << name;
    }
    if (name == "crash screen") {
      EXPECT_EQ(call, (json{{"tick", trace[i]["tick"]}, {"op", "set_screen_mode"}, {"args", {0}}}));
    }
    if (name == "opening") {
      EXPECT_EQ(i, 0u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shows, Scenes,
    testing::Values(SceneCase{"vga",
                              joined(joined({"opening"}, cycle_names(4)),
                                     {"interlude", "picture fade", "crash screen"}),
                              0x8ffa3313b279da9aULL},
                    SceneCase{"cga",
                              joined(joined({"opening"}, cycle_names(3)),
                                     {"interlude", "finale", "crash screen"}),
                              0xb1cd5d0dbaa579eeULL}),
    [](const testing::TestParamInfo<SceneCase>& info) { return info.param.show; });

}  // namespace
}  // namespace quib::test
