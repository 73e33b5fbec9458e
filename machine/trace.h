#pragma once
// The trace: one JSON object a line for every call the script makes into the machine layer and
// for the player's events, in the order they happen, each stamped with the player tick. The
// calls are virtual, so that a recorder (trace_recording.h) can keep them to be written later.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace quib::machine {

// An argument or result as the trace writes it: integers, singles and doubles (singles widened
// first), and 8-bit strings whose bytes become the characters U+0000 to U+00FF. A string is
// the caller's, seen only while the call that is given it lasts.
using TraceValue = std::variant<std::int64_t, double, std::string_view>;

class Trace {
 public:
  using LineSink = std::function<void(std::string_view line)>;
  explicit Trace(LineSink sink) : sink_(std::move(sink)) {}
  virtual ~Trace() = default;

  // Which lines are written: the script's calls, and the player's entry and start/stop events.
  bool ops = true;
  bool events = true;

  virtual void op(std::int64_t tick, std::string_view name, std::span<const TraceValue> args,
                  const std::optional<TraceValue>& result = std::nullopt);
  void op(std::int64_t tick, std::string_view name, std::initializer_list<TraceValue> args,
          const std::optional<TraceValue>& result = std::nullopt) {
    op(tick, name, std::span<const TraceValue>(args.begin(), args.size()), result);
  }
  virtual void entry(std::int64_t tick, int kind, int ticks, int divisor);
  virtual void player(std::int64_t tick, bool started);
  virtual void error(std::int64_t tick, int number, std::string_view message);
  virtual void end(std::int64_t tick, bool by_error);
  // A scene of the show begins: a mark of the script, written whatever else is left out.
  virtual void scene(std::int64_t tick, std::string_view name);

 private:
  // Room for a line of at most `bytes`.
  char* room(std::size_t bytes);

  LineSink sink_;
  std::string line_;  // every line is written here, in the same memory
};

}  // namespace quib::machine
