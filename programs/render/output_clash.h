#pragma once
// Two outputs given one file (in two spellings, through a link, or as two hard links of one
// file) would leave only one of them: a usage error, found before anything runs.
#include <optional>
#include <string>

#include "programs/render/render_options.h"

namespace quib::programs {

// The message naming the two options when two outputs are one file, or a file output is the
// frames folder or one of the frames in it; nothing when every output has a place of its own.
std::optional<std::string> output_clash(const RenderOptions& options);

}  // namespace quib::programs
