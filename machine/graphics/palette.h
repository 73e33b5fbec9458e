#pragma once
#include <array>
#include <cstdint>

#include "machine/machine.h"

namespace quib::machine::graphics {

// The 256 colour registers that every switch into mode 13 loads.
const std::array<ColourRegister, 256>& default_palette();
void load_default_palette(Machine& m);
void set_palette_entry(Machine& m, int attribute, std::int32_t colour);

}  // namespace quib::machine::graphics
