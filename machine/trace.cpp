/*
 * Turns each traced call into one JSON line and passes it to the line sink. A method first adds up
 * the most bytes its line can need, gets that much from room, and then fills it through a
 * LineWriter. The writer does no bounds checks, so the sum and the text written must be changed
 * together. Lines share one buffer, so the view the sink receives holds only until the next line
 * is written.
 */
#include "machine/trace.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include <fmt/format.h>

namespace quib::machine {

namespace {

// A line written straight into room made for it beforehand, as wide as its widest form.
class LineWriter {
 public:
  explicit LineWriter(char* at) : start_(at), at_(at) {}
  std::string_view line() const { return {start_, static_cast<std::size_t>(at_ - start_)}; }

  // For literals: N counts the terminating zero, so N - 1 bytes are copied.
  template <std::size_t N>
  void text(const char (&literal)[N]) {
    std::memcpy(at_, literal, N - 1);
    at_ += N - 1;
  }
  void text(std::string_view bytes) {
    std::memcpy(at_, bytes.data(), bytes.size());
    at_ += bytes.size();
  }
  void character(char c) { *at_++ = c; }
  void integer(std::int64_t value) {
    const fmt::format_int digits(value);
    text(std::string_view(digits.data(), digits.size()));
  }
  void number(double value) {
    char* const start = at_;
    // Formatted inside the library: formatting into our own memory would bring a copy of the
    // library's buffer code into the program, which every other caller's formatting would then
    // go through too.
    text(fmt::format("{}", value));
    // A whole double such as 2.0 is formatted as "2"; adding ".0" keeps it apart from the integer
    // 2. The search begins at this number's own first character, so a point earlier in the line
    // doesn't count.
    if (std::find_if(start, at_, [](char c) { return c == '.' || c == 'e'; }) == at_) text(".0");
  }
  void bytes(std::string_view value) {
    character('"');
    for (const char c : value) {
      const auto code = static_cast<unsigned char>(c);
      if (code == '"' || code == '\\') {
        character('\\');
        character(static_cast<char>(code));
      } else if (code < 0x20 || code == 0x7F) {
        constexpr char kHex[] = "0123456789abcdef";
        text("\\u00");
        character(kHex[code >> 4]);
        character(kHex[code & 0xF]);
      } else if (code < 0x80) {
        character(static_cast<char>(code));
      } else {  // U+0080 to U+00FF in UTF-8
        character(static_cast<char>(0xC0 | (code >> 6)));
        character(static_cast<char>(0x80 | (code & 0x3F)));
      }
    }
    character('"');
  }
  void value(const TraceValue& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) {
      integer(*i);
    } else if (const auto* d = std::get_if<double>(&v)) {
      number(*d);
    } else {
      bytes(std::get<std::string_view>(v));
    }
  }

 private:
  char* start_;
  char* at_;
};

// The widest each part can be written: an integer's digits and sign, a double's shortest form
// with ".0", a string's bytes each as \u00XX, and quotes.
constexpr std::size_t kLineFrameBytes = 64;
constexpr std::size_t kIntegerBytes = 21;
constexpr std::size_t kNumberBytes = 32;
// Three bytes need at most 3 * 6 + 2 = 20.
constexpr std::size_t widest(std::string_view bytes) { return 6 * bytes.size() + 2; }
constexpr std::size_t widest(const TraceValue& value) {
  const auto* text = std::get_if<std::string_view>(&value);
  return text != nullptr ? widest(*text) : kNumberBytes;
}

}  // namespace

// The buffer only grows, at least doubling: at 100 bytes, a request for 120 makes it 200. Growing
// may move it, so a pointer from an earlier call must not be used again.
char* Trace::room(std::size_t bytes) {
  if (line_.size() < bytes) line_.resize(std::max(bytes, 2 * line_.size()));
  return line_.data();
}

void Trace::op(std::int64_t tick, std::string_view name, std::span<const TraceValue> args,
               const std::optional<TraceValue>& result) {
  if (!ops) return;
  std::size_t bytes =
      kLineFrameBytes + kIntegerBytes + name.size() + (result ? widest(*result) : 0);
  // The extra byte is the comma between arguments.
  for (const auto& arg : args) bytes += widest(arg) + 1;
  LineWriter out(room(bytes));
  out.text("{\"tick\":");
  out.integer(tick);
  out.text(",\"op\":\"");
  // Written without escaping, unlike string arguments, so a name must hold no quotes, backslashes
  // or control codes.
  out.text(name);
  out.text("\",\"args\":[");
  bool first = true;
  for (const auto& arg : args) {
    if (!first) out.character(',');
    out.value(arg);
    first = false;
  }
  out.character(']');
  if (result) {
    out.text(",\"result\":");
    out.value(*result);
  }
  out.character('}');
  sink_(out.line());
}

void Trace::entry(std::int64_t tick, int kind, int ticks, int divisor) {
  if (!events) return;
  LineWriter out(room(kLineFrameBytes + 4 * kIntegerBytes));
  out.text("{\"tick\":");
  out.integer(tick);
  out.text(",\"entry\":[");
  out.integer(kind);
  out.character(',');
  out.integer(ticks);
  out.character(',');
  out.integer(divisor);
  out.text("]}");
  sink_(out.line());
}

void Trace::player(std::int64_t tick, bool started) {
  if (!events) return;
  LineWriter out(room(kLineFrameBytes + kIntegerBytes));
  out.text("{\"tick\":");
  out.integer(tick);
  if (started)
    out.text(",\"player\":\"start\"}");
  else
    out.text(",\"player\":\"stop\"}");
  sink_(out.line());
}

// Ignores both switches, as end and scene do, so a trace with ops and events off still shows how
// the run finished.
void Trace::error(std::int64_t tick, int number, std::string_view message) {
  LineWriter out(room(kLineFrameBytes + 2 * kIntegerBytes + widest(message)));
  out.text("{\"tick\":");
  out.integer(tick);
  out.text(",\"error\":");
  out.integer(number);
  out.text(",\"message\":");
  out.bytes(message);
  out.character('}');
  sink_(out.line());
}

void Trace::end(std::int64_t tick, bool by_error) {
  LineWriter out(room(kLineFrameBytes + kIntegerBytes));
  out.text("{\"tick\":");
  out.integer(tick);
  if (by_error)
    out.text(",\"end\":\"error\"}");
  else
    out.text(",\"end\":\"end_program\"}");
  sink_(out.line());
}

void Trace::scene(std::int64_t tick, std::string_view name) {
  LineWriter out(room(kLineFrameBytes + kIntegerBytes + widest(name)));
  out.text("{\"tick\":");
  out.integer(tick);
  out.text(",\"scene\":");
  out.bytes(name);
  out.character('}');
  sink_(out.line());
}

}  // namespace quib::machine
