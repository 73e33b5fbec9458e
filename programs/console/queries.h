#pragma once
// The console's own commands, which look at the machine (or let virtual time pass) without
// being operations of the machine layer: state, peek, palette, text, attrs, pixels, screen,
// advance, trace.
#include <optional>
#include <span>
#include <string_view>

#include "programs/console/command_reader.h"
#include "programs/console/operation_table.h"
#include "programs/console/session.h"

namespace quib::programs {

using InspectionRun = Json (*)(Session& session, std::span<const Argument> args);

// The command of that name, or nothing. A command throws BadLine for arguments it cannot use
// and RunTimeError where the machine refuses (text and attrs in a graphics mode: error 5).
std::optional<InspectionRun> find_inspection(std::string_view name);

// Every pixel whose colour is not 0 in a graphics mode, as [[x, y, colour], ...].
Json nonzero_pixels(const machine::Machine& m);

}  // namespace quib::programs
