#pragma once
// Picture files in the memory-image format, loaded straight into video memory.
#include <cstdint>
#include <optional>
#include <string_view>

#include "machine/machine.h"

namespace quib::machine::graphics {

// The memory-image header: a tag, then the segment, offset and length of the data that
// follows, little-endian words.
inline constexpr std::size_t kMemoryImageHeaderBytes = 7;

void select_memory_segment(Machine& m, std::uint16_t segment);
void load_memory_image(Machine& m, std::string_view name, std::optional<std::uint16_t> offset);

}  // namespace quib::machine::graphics
