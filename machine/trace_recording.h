#pragma once
// The trace's calls kept in a compact form, to be written out as JSON lines later, on another
// thread: recording a call costs a fraction of writing its line, so the run is held up little
// by its trace. Replaying the records into a Trace writes exactly the lines the calls would
// have written there.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "machine/trace.h"

namespace quib::machine {

class TraceRecorder : public Trace {
 public:
  // Handed each block of records once it holds about `block_bytes`: the sink takes it, and
  // leaves the string it is given empty (with whatever room it likes) for the next.
  using BlockSink = std::function<void(std::string& block)>;
  explicit TraceRecorder(BlockSink sink, std::size_t block_bytes = std::size_t{1} << 18);

  using Trace::op;
  void op(std::int64_t tick, std::string_view name, std::span<const TraceValue> args,
          const std::optional<TraceValue>& result = std::nullopt) override;
  void entry(std::int64_t tick, int kind, int ticks, int divisor) override;
  void player(std::int64_t tick, bool started) override;
  void error(std::int64_t tick, int number, std::string_view message) override;
  void end(std::int64_t tick, bool by_error) override;
  void scene(std::int64_t tick, std::string_view name) override;

  // Hands on the records kept so far.
  void flush();

 private:
  // Room for a record of at most `bytes`; then the record's end.
  char* room(std::size_t bytes);
  void recorded(char* end);

  BlockSink block_sink_;
  std::size_t block_bytes_;
  std::string block_;  // its whole size is room; the records fill the first used_ bytes
  std::size_t used_ = 0;
};

// Writes the records of `block` (whole records, as a recorder hands them on) into `trace`.
void replay_trace(std::string_view block, Trace& trace);

}  // namespace quib::machine
