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
    const games::RunningGameCheck check = games::CheckGameRunningFor(std::filesystem::path(file));
    if (check.game) {
        throw CommandFailure(ShownPath(file) + ": Velmoria seems to be running (" +
                             VisibleText(check.game->program) + ", process " +
                             std::to_string(check.game->pid) +
                             "). The game may write over your changes when it saves. "
                             "--even-if-running writes all the same");
    }
    // Not knowing is no reason to write: the edit would be lost all the same.
    if (!check.cannotTell.empty()) {
        throw CommandFailure(ShownPath(file) + ": cannot tell whether Velmoria is running: " +
                             VisibleText(check.cannotTell) +
                             ". The game may write over your changes when it saves. "
                             "--even-if-running writes all the same");
    }
}

} // namespace velmoria::cli
