#pragma once
// The variables of the QUIBCGAH script: singles that live for the whole run and hold 0 at
// start, and the two halves of the theme tune. There is no greeting table in this build.
#include "machine/strings.h"
#include "show/common/script_numbers.h"

namespace quib::show::cga {

struct QuibcgahVariables {
  Single main_counter = 0;
  Single slogan_column = 0;
  Single slogan_row = 0;
  Single circle_step = 0;
  Single tone_counter = 0;
  Single turn_counter = 0;
  Single cycle_counter = 0;
  Single noise_counter = 0;
  machine::Bytes tune_head;
  machine::Bytes tune_tail;
};

}  // namespace quib::show::cga
