#pragma once
// A running game writes its next save over whatever was written into its
// file meanwhile, so commands that replace a save ask first.

#include "cli/Command.h"

#include <string>

namespace velmoria::cli {

inline constexpr std::string_view kEvenIfRunning = "--even-if-running";

// Throws a CommandFailure (exit 1) naming the program and its process when
// the game that file belongs to is running, unless the command was given
// --even-if-running. "-" (standard input or output) belongs to no game.
void RefuseWhileGameRuns(const CommandContext& ctx, const std::string& file);

} // namespace velmoria::cli
