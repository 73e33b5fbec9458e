#include "programs/console/console_output.h"

#include <fmt/format.h>

namespace quib::programs {

namespace {
// Reasons and messages are the console's own text or the machine's, never raw bytes of a
// script string; anything that is not UTF-8 is still written, replaced where it must be.
std::string dump(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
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
  return fmt::format("{}: cannot run this line: {}", line, reason);
}

}  // namespace quib::programs
