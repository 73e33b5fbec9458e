/*
 * Takes input lines through reading, lookup, argument check and execution, and sends the outcome
 * to the line sink as text made by the JSON or the plain formatter. Commands share one session, so
 * each works on the state the earlier ones left. Failures that run_command catches become output
 * lines and the console goes on; only a program's end makes run_line return false.
 */
#include "programs/console/console.h"

#include <fmt/format.h>

#include "machine/run_time_error.h"
#include "machine/screen/error_report.h"
#include "programs/console/queries.h"

namespace quib::programs {

namespace {

// The console's lines stand where a script's calls would: segment 0, the input line as offset.
machine::Here here_of_line(int number) {
  return machine::Here(machine::CallSite{0, static_cast<std::uint16_t>(number)});
}

}  // namespace

// The session's callback captures this and writes through out_, which is declared before session_
// and so is ready first and destroyed last. The console must stay at one address while its session
// lives.
Console::Console(ConsoleSettings settings, LineSink out)
    : out_(std::move(out)),
      json_(settings.json),
      format_(settings.json ? std::unique_ptr<ConsoleOutput>(std::make_unique<JsonOutput>())
                            : std::make_unique<PlainOutput>()),
      session_(std::move(settings.host), settings.build,
               [this](std::string_view line) { out_(line); }) {
  session_.existing_outputs =
      settings.overwrite ? media::Existing::replaced : media::Existing::refused;
}

void Console::unreadable_line(int number, std::string_view reason) {
  out_(format_->bad(number, reason));
}

bool Console::run_line(int number, std::string_view line) {
  const ReadLine read = read_command(line);
  if (std::holds_alternative<Blank>(read)) return true;
  if (const auto* bad = std::get_if<Unreadable>(&read)) {
    out_(format_->bad(number, bad->reason));
    return true;
  }
  bool ended = false;
  // Lines the session emits while the command runs reach the sink before the command's own line.
  out_(run_command(number, std::get<Command>(read), ended));
  return !ended;
}

std::string Console::run_command(int number, const Command& command, bool& ended) {
  const machine::Here here = here_of_line(number);
  const Operation* op = find_operation(command.name);
  // Inspections are looked up only when no operation has the name, so an operation wins over an
  // inspection of the same name.
  const auto inspection = op == nullptr ? find_inspection(command.name) : std::nullopt;
  if (op == nullptr && !inspection)
    return format_->bad(number, fmt::format("unknown command {}", command.name));
  if (op != nullptr) {
    // Checked before anything runs, so a mismatch leaves the machine as it was.
    if (const auto mismatch = argument_mismatch(*op, command.args))
      return format_->bad(number, *mismatch);
  }
  try {
    std::optional<Json> result;
    if (op != nullptr)
      result = op->run(session_.ops, Arguments(command.args, here), here);
    else
      result = (*inspection)(session_, command.args);
    return format_->done(number, command.name, result);
  } catch (const machine::RunTimeError& e) {
    // Only the output for people shows the report's line, with the module it names.
    const std::string report = json_
                                   ? std::string()
                                   : machine::screen::report_text(session_.machine, e.number(),
                                                                  e.where().value_or(here.site()));
    return format_->failed(number, command.name, e.number(), e.what(), report);
  } catch (const machine::ProgramEnded&) {
    // The ending command still gets its ordinary output line; run_line writes it and then returns
    // false.
    ended = true;
    return format_->done(number, command.name, std::nullopt);
  } catch (const machine::WaitsForever&) {
    return format_->bad(number, "waits forever");
  } catch (const BadLine& e) {
    return format_->bad(number, e.reason);
  } catch (const OutputFailed& e) {
    // Stays set for the console's life, so a later success does not hide the failure from the
    // caller.
    an_output_failed_ = true;
    return format_->bad(number, e.reason);
  }
}

}  // namespace quib::programs
