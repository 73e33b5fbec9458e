#pragma once
// What the console writes for each command: format 4 (one JSON object a line) with --json,
// otherwise the same facts in a form for people.
#include <optional>
#include <string>
#include <string_view>

#include "programs/console/operation_table.h"

namespace quib::programs {

class ConsoleOutput {
 public:
  virtual ~ConsoleOutput() = default;
  virtual std::string done(int line, std::string_view name, const std::optional<Json>& result) = 0;
  // `report` is the error report's line, which names the module and the command's line.
  virtual std::string failed(int line, std::string_view name, int number, std::string_view message,
                             std::string_view report) = 0;
  virtual std::string bad(int line, std::string_view reason) = 0;
};

class JsonOutput final : public ConsoleOutput {
 public:
  std::string done(int line, std::string_view name, const std::optional<Json>& result) override;
  std::string failed(int line, std::string_view name, int number, std::string_view message,
                     std::string_view report) override;
  std::string bad(int line, std::string_view reason) override;
};

class PlainOutput final : public ConsoleOutput {
 public:
  std::string done(int line, std::string_view name, const std::optional<Json>& result) override;
  std::string failed(int line, std::string_view name, int number, std::string_view message,
                     std::string_view report) override;
  std::string bad(int line, std::string_view reason) override;
};

}  // namespace quib::programs
