#include "programs/console/console_output.h"

#include <fmt/format.h>

namespace quib::programs {

namespace {
// Reasons and messages are the console's own text or the machine's, never raw bytes of a
// script string; anything that is not UTF-8 is still written, replaced where it must be.
std::string dump(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The length of the UTF-8 sequence of a printable character at `at` (not a C1 control), or
// 0 when the bytes there are not one.
std::size_t printable_sequence(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  char32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return code >= 0x80 && code <= 0x9F ? 0 : length;
}

// A reason for people, which may quote the line: its control bytes (which a terminal would
// act on) and bytes that are not UTF-8 written as \xHH, as the console's strings write them.
std::string printable(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x20 && c < 0x7F) {
      out += text[at++];
    } else if (const std::size_t length = c >= 0x80 ? printable_sequence(text, at) : 0) {
      out.append(text.substr(at, length));
      at += length;
    } else {
      out += fmt::format("\\x{:02x}", c);
      ++at;
    }
  }
  return out;
}

}  // namespace

std::string JsonOutput::done(int line, std::string_view name, const std::optional<Json>& result) {
  Json out;
  out["line"] = line;
  out["op"] = name;
  if (result) out["result"] = *result;
  return dump(out);
}

std::string JsonOutput::failed(int line, std::string_view name, int number,
                               std::string_view message, std::string_view) {
  Json out;
  out["line"] = line;
  out["op"] = name;
  out["error"] = number;
  out["message"] = message;
  return dump(out);
}

std::string JsonOutput::bad(int line, std::string_view reason) {
  Json out;
  out["line"] = line;
  out["bad"] = reason;
  return dump(out);
}

std::string PlainOutput::done(int line, std::string_view name, const std::optional<Json>& result) {
  if (!result) return fmt::format("{}: {}", line, name);
  return fmt::format("{}: {} = {}", line, name, dump(*result));
}

std::string PlainOutput::failed(int line, std::string_view name, int number, std::string_view,
                                std::string_view report) {
  return fmt::format("{}: {} failed, error {}: {}", line, name, number, report);
}

std::string PlainOutput::bad(int line, std::string_view reason) {
  return fmt::format("{}: cannot run this line: {}", line, printable(reason));
}

}  // namespace quib::programs
