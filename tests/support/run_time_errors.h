#pragma once
// The number of the run-time error that an action raises.
#include "machine/run_time_error.h"

namespace quib::test {

// The number of the RunTimeError that `action` raises, or 0 when it raises none.
template <class Action>
int error_of(Action&& action) {
  try {
    action();
  } catch (const machine::RunTimeError& e) {
    return e.number();
  }
  return 0;
}

}  // namespace quib::test
