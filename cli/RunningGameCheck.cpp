#include "cli/RunningGameCheck.h"

#include "cli/CommandSupport.h"
#include "cli/TextEscapes.h"
#include "games/RunningGame.h"

#include <filesystem>
#include <optional>

namespace velmoria::cli {

void RefuseWhileGameRuns(const CommandContext& ctx, const std::string& file) {
    if (file == "-" || ctx.args.Has(kEvenIfRunning)) {
        return;
    }
    // The path's bytes as given: on POSIX a path is its bytes.
    const std::optional<games::RunningGame> game =
        games::FindGameRunningFor(std::filesystem::path(file));
    if (!game) {
        return;
    }
    throw CommandFailure(ShownPath(file) + ": Velmoria seems to be running (" +
                         VisibleText(game->program) + ", process " + std::to_string(game->pid) +
                         "). The game may write over your changes when it saves. "
                         "--even-if-running writes all the same");
}

} // namespace velmoria::cli
