#pragma once
// Opening the show's files in its current directory, letter case ignored, with the host's
// refusals told apart as the machine needs them.
#include <filesystem>
#include <string_view>

#include "machine/host.h"

namespace quib::platform {

machine::OpenResult open_in_directory(const std::filesystem::path& directory,
                                      std::string_view name);

}  // namespace quib::platform
