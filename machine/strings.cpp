/*
 * Builds new script strings, checking a character code before narrowing it to a char and reserving
 * a join's full length up front.
 */
#include "machine/strings.h"

#include "machine/run_time_error.h"

namespace quib::machine {

Bytes char_as_string(int code) {
  if (code < 0 || code > 255) throw RunTimeError(error::kIllegalFunctionCall);
  return Bytes(1, static_cast<char>(code));
}

Bytes join_strings(std::string_view a, std::string_view b) {
  Bytes joined;
  joined.reserve(a.size() + b.size());
  joined.append(a);
  joined.append(b);
  return joined;
}

}  // namespace quib::machine
