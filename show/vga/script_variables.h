#pragma once
// The variables of the QUIB_FIN script: singles that live for the whole run and hold 0 at start,
// the two halves of the theme tune, and the greeting table.
#include "machine/strings.h"
#include "show/common/script_numbers.h"
#include "show/vga/greeting_table.h"

namespace quib::show::vga {

struct QuibFinVariables {
  GreetingTable greetings;
  Single main_counter = 0;
  Single greeting_index = 0;
  Single slogan_column = 0;
  Single slogan_row = 0;
  Single circle_step = 0;
  Single tone_counter = 0;
  Single turn_counter = 0;
  Single cycle_counter = 0;
  Single noise_counter = 0;
  Single red_level = 0;
  machine::Bytes tune_head;
  machine::Bytes tune_tail;
};

}  // namespace quib::show::vga
