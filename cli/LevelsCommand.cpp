/*
 * Prints each of the kLevelCount levels on its own line, as its code and its title separated by a
 * tab.
 */
#include "cli/Command.h"
#include "document/LevelTable.h"

namespace velmoria::cli {

int RunLevels(CommandContext& ctx) {
    for (int i = 0; i < kLevelCount; ++i) {
        const auto index = static_cast<std::size_t>(i);
        ctx.out << LevelCodes[index] << '\t' << LevelTitles[index] << '\n';
    }
    return kExitOk;
}

} // namespace velmoria::cli
