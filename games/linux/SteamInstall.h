#pragma once
// A Steam install folder (steamapps/common/<folder>) a save lies in, and the
// app whose manifest installs there: Proton runs that app with its own
// compatdata folder, which then tells its processes apart from others'.

#include "platform/File.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmoria::games::running {

struct SteamInstall {
    platform::FileIdentity folder;
    bool appTied = false;
    // The library's compatdata/<appid>, Proton's data of this game.
    std::optional<platform::FileIdentity> compatData;
    // The folder and those below it on the way to the save.
    std::vector<platform::FileIdentity> inside;
};

// The app whose manifest in steamapps installs into common/folder.
std::optional<std::string> AppIdOf(const std::filesystem::path& steamapps,
                                   const std::string& folder);

} // namespace velmoria::games::running
