/*
 * Packs trace calls into binary records in one block and plays them back later into another Trace.
 * Each recording method asks room for the record's greatest size, writes it with a Writer, and
 * reports the end to recorded, which hands the block on once it is full enough. Replay reads the
 * fields in the order they were put, so a change to a record's layout must be made on both sides.
 * Records wait in the block until it fills or flush is called, so the last ones need an explicit
 * flush.
 */
#include "machine/trace_recording.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace quib::machine {

namespace {

// A record: its kind, the tick, then what the kind holds. Numbers in the machine's own byte
// order (records never leave the process), strings as a 32-bit length and their bytes.
enum class Kind : std::uint8_t { op, entry, player, error, end, scene };
// The tag goes before each argument and result, so that replay knows which type to read; none
// stands for a call without a result.
enum class Tag : std::uint8_t { integer, number, bytes, none };

// Writes a record into room made for it beforehand.
class Writer {
 public:
  explicit Writer(char* at) : at_(at) {}
  char* at() const { return at_; }

  template <typename T>
  void put(T value) {
    // Fields lie back to back without padding, so a value may start at any address; memcpy copies
    // it without needing alignment.
    std::memcpy(at_, &value, sizeof(T));
    at_ += sizeof(T);
  }
  void put_bytes(std::string_view bytes) {
    put(static_cast<std::uint32_t>(bytes.size()));
    std::memcpy(at_, bytes.data(), bytes.size());
    at_ += bytes.size();
  }
  void put_value(const TraceValue& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
      put(Tag::integer);
      put(*i);
    } else if (const auto* d = std::get_if<double>(&value)) {
      put(Tag::number);
      put(*d);
    } else {
      put(Tag::bytes);
      put_bytes(std::get<std::string_view>(value));
    }
  }

 private:
  char* at_;
};

// The most room a record of these takes.
constexpr std::size_t kHeadBytes = 1 + 8;
constexpr std::size_t room_for(std::string_view bytes) { return 4 + bytes.size(); }
// One tag byte plus the value: 9 for a number, 1 + 4 + 3 = 8 for "abc".
constexpr std::size_t room_for(const TraceValue& value) {
  const auto* text = std::get_if<std::string_view>(&value);
  return 1 + (text != nullptr ? room_for(*text) : 8);
}

class Reader {
 public:
  explicit Reader(std::string_view block) : rest_(block) {}
  bool done() const { return rest_.empty(); }

  template <typename T>
  T get() {
    T value;
    std::memcpy(&value, take(sizeof(T)).data(), sizeof(T));
    return value;
  }
  // The result is a view into the block, not a copy, so the block must stay unchanged while it is
  // in use.
  std::string_view get_bytes() { return take(get<std::uint32_t>()); }
  TraceValue get_value(Tag tag) {
    switch (tag) {
      case Tag::integer: return get<std::int64_t>();
      case Tag::number: return get<double>();
      case Tag::bytes: return get_bytes();
      case Tag::none: break;
    }
    throw std::logic_error("a trace record holds no value there");
  }

 private:
  std::string_view take(std::size_t n) {
    if (n > rest_.size()) throw std::logic_error("a trace record ends early");
    const std::string_view part = rest_.substr(0, n);
    rest_.remove_prefix(n);
    return part;
  }
  std::string_view rest_;
};

// The most arguments an operation is traced with.
constexpr std::size_t kMostArgs = 8;

}  // namespace

// The base class gets no line sink: each method that would write a line is overridden here.
TraceRecorder::TraceRecorder(BlockSink sink, std::size_t block_bytes)
    : Trace(nullptr), block_sink_(std::move(sink)), block_bytes_(block_bytes) {}

// A record is never split between blocks: with 90 of 100 bytes used, a request for 18 first hands
// on the 90. The first call finds an empty string, where flush does nothing, and allocates the
// block. The address is taken last because both flushing and resizing can move the memory.
char* TraceRecorder::room(std::size_t bytes) {
  if (used_ + bytes > block_.size()) {
    flush();
    block_.resize(std::max(block_.capacity(), std::max(block_bytes_, bytes)));
  }
  return block_.data() + used_;
}

void TraceRecorder::recorded(char* end) {
  used_ = static_cast<std::size_t>(end - block_.data());
  // Spare capacity can make the block larger than block_bytes_, so this limit may be reached
  // before the room runs out.
  if (used_ >= block_bytes_) flush();
}

void TraceRecorder::flush() {
  if (used_ == 0) return;
  // Cuts off the unused room, so that the sink sees whole records and nothing after them.
  block_.resize(used_);
  block_sink_(block_);
  used_ = 0;
  block_.clear();
  // Whatever capacity the sink left in the string is used in full; an emptied one grows back to
  // block_bytes_.
  block_.resize(std::max(block_.capacity(), block_bytes_));
}

void TraceRecorder::op(std::int64_t tick, std::string_view name, std::span<const TraceValue> args,
                       const std::optional<TraceValue>& result) {
  if (!ops) return;
  // Replay reads arguments into an array of this fixed size, so a longer list is refused before
  // anything is written.
  if (args.size() > kMostArgs) throw std::logic_error("too many arguments to trace");
  std::size_t bytes = kHeadBytes + room_for(name) + 1 + (result ? room_for(*result) : 1);
  for (const TraceValue& arg : args) bytes += room_for(arg);
  Writer out(room(bytes));
  out.put(Kind::op);
  out.put(tick);
  out.put_bytes(name);
  out.put(static_cast<std::uint8_t>(args.size()));
  for (const TraceValue& arg : args) out.put_value(arg);
  if (result)
    out.put_value(*result);
  else
    out.put(Tag::none);
  recorded(out.at());
}

void TraceRecorder::entry(std::int64_t tick, int kind, int ticks, int divisor) {
  if (!events) return;
  Writer out(room(kHeadBytes + 12));
  out.put(Kind::entry);
  out.put(tick);
  out.put(std::array<std::int32_t, 3>{kind, ticks, divisor});
  recorded(out.at());
}

void TraceRecorder::player(std::int64_t tick, bool started) {
  if (!events) return;
  Writer out(room(kHeadBytes + 1));
  out.put(Kind::player);
  out.put(tick);
  out.put(started);
  recorded(out.at());
}

void TraceRecorder::error(std::int64_t tick, int number, std::string_view message) {
  Writer out(room(kHeadBytes + 4 + room_for(message)));
  out.put(Kind::error);
  out.put(tick);
  out.put(static_cast<std::int32_t>(number));
  out.put_bytes(message);
  recorded(out.at());
}

void TraceRecorder::end(std::int64_t tick, bool by_error) {
  Writer out(room(kHeadBytes + 1));
  out.put(Kind::end);
  out.put(tick);
  out.put(by_error);
  recorded(out.at());
}

void TraceRecorder::scene(std::int64_t tick, std::string_view name) {
  Writer out(room(kHeadBytes + room_for(name)));
  out.put(Kind::scene);
  out.put(tick);
  out.put_bytes(name);
  recorded(out.at());
}

// Strings reach the target as views into the block, valid during each call. The target applies its
// own ops and events switches again, so it can leave out more than the recorder did but can't
// bring back what was skipped.
void replay_trace(std::string_view block, Trace& trace) {
  Reader in(block);
  std::array<TraceValue, kMostArgs> args;
  while (!in.done()) {
    const auto kind = in.get<Kind>();
    const auto tick = in.get<std::int64_t>();
    switch (kind) {
      case Kind::op: {
        const std::string_view name = in.get_bytes();
        const auto count = in.get<std::uint8_t>();
        // The tag is read first, as the argument of get_value, and then the value behind it.
        for (std::size_t i = 0; i < count; ++i) args[i] = in.get_value(in.get<Tag>());
        const auto result_tag = in.get<Tag>();
        std::optional<TraceValue> result;
        if (result_tag != Tag::none) result = in.get_value(result_tag);
        trace.op(tick, name, std::span<const TraceValue>(args.data(), count), result);
        break;
      }
      case Kind::entry: {
        const auto values = in.get<std::array<std::int32_t, 3>>();
        trace.entry(tick, values[0], values[1], values[2]);
        break;
      }
      case Kind::player: trace.player(tick, in.get<bool>()); break;
      case Kind::error: {
        const auto number = in.get<std::int32_t>();
        trace.error(tick, number, in.get_bytes());
        break;
      }
      case Kind::end: trace.end(tick, in.get<bool>()); break;
      case Kind::scene: trace.scene(tick, in.get_bytes()); break;
    }
  }
}

}  // namespace quib::machine
