#pragma once
// The place of a call in a script, shown in error reports as "SSSS:OOOO". The segment is a
// hash of the script file's name and the offset the line of the call, so the pair is stable
// from build to build and names the failing call.
#include <cstdint>
#include <source_location>
#include <string>

namespace quib::machine {

struct CallSite {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;

  static CallSite of(const std::source_location& where);
  std::string text() const;  // "1A2B:00C4"
  bool operator==(const CallSite&) const = default;
};

// A trailing parameter `Here here = {}` captures the caller's line without the caller writing
// anything; the console passes its own input line instead. The pair is worked out only when an
// error report asks for it, so passing one costs a copy of a pointer and two integers.
class Here {
 public:
  Here(std::source_location where = std::source_location::current()) : where_(where) {}
  Here(CallSite site) : given_(site), has_given_(true) {}

  CallSite site() const { return has_given_ ? given_ : CallSite::of(where_); }

 private:
  std::source_location where_;
  CallSite given_;
  bool has_given_ = false;
};

}  // namespace quib::machine
