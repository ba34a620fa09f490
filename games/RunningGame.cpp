/*
 * Finds the Wine prefix holding a save by following links, then taking the folder above the
 * nearest drive_c.
 */
#include "games/RunningGame.h"

#include <system_error>

namespace velmoria::games {

std::optional<std::filesystem::path> WinePrefixOf(const std::filesystem::path& save) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::weakly_canonical(save, error);
    if (error) {
        return std::nullopt;
    }
    // The walk stops before the root. For example, /home/u/.wine/drive_c/x/s.sav gives
    // /home/u/.wine.
    for (std::filesystem::path at = real.parent_path(); !at.empty() && at != at.root_path();
         at = at.parent_path()) {
        if (at.filename() == "drive_c") {
            return at.parent_path();
        }
    }
    return std::nullopt;
}

} // namespace velmoria::games
