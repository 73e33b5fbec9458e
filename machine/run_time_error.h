#pragma once
// The one error of the system: a run-time error with its number (1 to 255). An operation that
// cannot do what it is asked throws it before it has changed anything; only the top of a
// program catches it (the error report, or the console that goes on after a failed command).
#include <optional>
#include <stdexcept>
#include <string_view>

#include "machine/call_site.h"

namespace quib::machine {

namespace error {
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kTypeMismatch = 13;
inline constexpr int kBadFileNameOrNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kBadFileMode = 54;
inline constexpr int kBadFileName = 64;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kPathFileAccessError = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace error

// The message of an error number; numbers without one read "Unprintable error".
std::string_view error_message(int number);

class RunTimeError : public std::runtime_error {
 public:
  explicit RunTimeError(int number, std::optional<CallSite> where = std::nullopt);

  int number() const { return number_; }
  // Where the failing call stands in the script, when the raiser knows it better than the
  // operation facade does (the script's own numeric conversions).
  const std::optional<CallSite>& where() const { return where_; }

 private:
  int number_ = 0;
  std::optional<CallSite> where_;
};

}  // namespace quib::machine

namespace quib::machine {

// A wait that can never end: the player is stopped while the queue still holds what it waits
// for. Only the console can get there (after a failed play_music); it abandons the command.
class WaitsForever : public std::logic_error {
 public:
  WaitsForever() : std::logic_error("waits forever") {}
};

// Thrown by end_program once the exit sequence has run: the program has ended.
struct ProgramEnded {
  int exit_code = 0;
};

}  // namespace quib::machine
