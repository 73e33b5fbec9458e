#pragma once
// The console: runs command lines one by one on one machine, and writes one output line for
// each (trace events in between, where they happen). A run-time error does not end it;
// end_program does.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "programs/console/console_output.h"
#include "programs/console/session.h"

namespace quib::programs {

struct ConsoleSettings {
  platform::HeadlessSettings host;
  machine::Build build = machine::Build::vga;
  bool json = false;
  bool overwrite = false;  // a command's output may replace an existing file
};

class Console {
 public:
  using LineSink = std::function<void(std::string_view line)>;
  Console(ConsoleSettings settings, LineSink out);

  // Runs input line `number` (counted from 1). False once end_program has ended the console.
  bool run_line(int number, std::string_view line);
  // Input line `number` could not be read as a line at all.
  void unreadable_line(int number, std::string_view reason);

  // Whether a command's output could not be written.
  bool an_output_failed() const { return an_output_failed_; }

  Session& session() { return session_; }

 private:
  // The output line of one command.
  std::string run_command(int number, const Command& command, bool& ended);

  LineSink out_;
  bool json_ = false;
  std::unique_ptr<ConsoleOutput> format_;
  Session session_;
  bool an_output_failed_ = false;
};

}  // namespace quib::programs
