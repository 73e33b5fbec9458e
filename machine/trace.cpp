#include "machine/trace.h"

#include <fmt/format.h>

namespace quib::machine {

std::string json_number(double value) {
  std::string text = fmt::format("{}", value);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::string json_bytes(std::string_view bytes) {
  std::string out = "\"";
  for (const char c : bytes) {
    const auto code = static_cast<unsigned char>(c);
    if (code == '"' || code == '\\') {
      out += '\\';
      out += static_cast<char>(code);
    } else if (code < 0x20 || code == 0x7F) {
      out += fmt::format("\\u{:04x}", code);
    } else if (code < 0x80) {
      out += static_cast<char>(code);
    } else {  // U+0080 to U+00FF in UTF-8
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  out += '"';
  return out;
}

std::string json_value(const TraceValue& value) {
  if (const auto* i = std::get_if<std::int64_t>(&value)) return fmt::format("{}", *i);
  if (const auto* d = std::get_if<double>(&value)) return json_number(*d);
  return json_bytes(std::get<std::string>(value));
}

void Trace::op(std::int64_t tick, std::string_view name, std::span<const TraceValue> args,
               const std::optional<TraceValue>& result) {
  if (!ops) return;
  std::string line = fmt::format("{{\"tick\":{},\"op\":\"{}\",\"args\":[", tick, name);
  bool first = true;
  for (const auto& arg : args) {
    if (!first) line += ',';
    line += json_value(arg);
    first = false;
  }
  line += ']';
  if (result) line += ",\"result\":" + json_value(*result);
  line += '}';
  sink_(line);
}

void Trace::entry(std::int64_t tick, int kind, int ticks, int divisor) {
  if (events) sink_(fmt::format("{{\"tick\":{},\"entry\":[{},{},{}]}}", tick, kind, ticks, divisor));
}

void Trace::player(std::int64_t tick, bool started) {
  if (events)
    sink_(fmt::format("{{\"tick\":{},\"player\":\"{}\"}}", tick, started ? "start" : "stop"));
}

void Trace::error(std::int64_t tick, int number, std::string_view message) {
  sink_(fmt::format("{{\"tick\":{},\"error\":{},\"message\":{}}}", tick, number, json_bytes(message)));
}

void Trace::end(std::int64_t tick, bool by_error) {
  sink_(fmt::format("{{\"tick\":{},\"end\":\"{}\"}}", tick, by_error ? "error" : "end_program"));
}

void Trace::scene(std::int64_t tick, std::string_view name) {
  sink_(fmt::format("{{\"tick\":{},\"scene\":{}}}", tick, json_bytes(name)));
}

}  // namespace quib::machine
