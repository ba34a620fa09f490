// Which processes Wine runs, and which of them are Wine's own services.

#include "games/linux/WinePrograms.h"

#include "games/linux/ProgramNames.h"

#include <algorithm>
#include <iterator>

namespace velmoria::games::running {
namespace {

// Wine starts these for every prefix and keeps them as long as its server
// runs, which may be long after the game closed.
constexpr std::string_view kWineServices[] = {
    "services.exe", "winedevice.exe", "plugplay.exe", "svchost.exe",
    "explorer.exe", "rpcss.exe",      "tabtip.exe",   "conhost.exe",
};

} // namespace

// Any program of the user may have WINEPREFIX set (a shell that exports
// it) or its working folder in the prefix (a shell there): those tell of a
// game only for a program Wine runs.
bool IsWineProgram(const ProcessView& p) {
    const std::string_view exe = ProgramFileName(p.exe);
    return EndsWithExe(p.comm) || EndsWithExe(ProgramFileName(p.argv0)) || IsWindowsPath(p.argv0) ||
           (StartsWith(exe, "wine") && !StartsWith(exe, "wineserver"));
}

bool OutlivesGames(const ProcessView& p, std::string_view name) {
    if (StartsWith(p.comm, "wineserver") || StartsWith(ProgramFileName(p.argv0), "wineserver") ||
        StartsWith(ProgramFileName(p.exe), "wineserver")) {
        return true;
    }
    const std::string lower = Lower(name);
    return std::find(std::begin(kWineServices), std::end(kWineServices), lower) !=
           std::end(kWineServices);
}

} // namespace velmoria::games::running
