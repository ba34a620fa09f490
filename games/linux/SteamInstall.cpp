// Steam's install folders: which app's manifest installs into one, so that
// its compatdata folder (Proton's prefix of the game) is known.

#include "games/linux/SteamInstall.h"

#include "games/linux/ProgramNames.h"
#include "platform/File.h"
#include "platform/Folder.h"
#include "platform/SystemError.h"

#include <cstdint>

namespace velmoria::games::running {
namespace fs = std::filesystem;
namespace {

// A Steam manifest is a few KiB; anything much larger is no manifest.
constexpr std::uint64_t kMaxManifestSize = std::uint64_t{1} << 20;

// The value after key in a Steam manifest (a quoted key, a quoted value).
std::optional<std::string> ManifestValue(std::string_view text, std::string_view key) {
    const std::string lower = Lower(text);
    const std::string quoted = "\"" + std::string(key) + "\"";
    for (std::size_t at = lower.find(quoted); at != std::string::npos;
         at = lower.find(quoted, at + 1)) {
        std::size_t open = at + quoted.size();
        while (open < text.size() && (text[open] == ' ' || text[open] == '\t')) {
            ++open;
        }
        if (open >= text.size() || text[open] != '"') {
            continue;
        }
        std::string value;
        for (std::size_t i = open + 1; i < text.size(); ++i) {
            if (text[i] == '\\' && i + 1 < text.size()) {
                value += text[++i];
            } else if (text[i] == '"') {
                return value;
            } else {
                value += text[i];
            }
        }
    }
    return std::nullopt;
}

} // namespace

// The app whose manifest in steamapps installs into common/folder.
std::optional<std::string> AppIdOf(const fs::path& steamapps, const std::string& folder) {
    try {
        const platform::Folder apps = platform::Folder::Open(steamapps);
        for (const platform::FolderEntry& entry : apps.Entries()) {
            const std::string& name = entry.name;
            constexpr std::string_view head = "appmanifest_", tail = ".acf";
            if (name.size() <= head.size() + tail.size() || !StartsWith(name, head) ||
                name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
                continue;
            }
            const std::string id =
                name.substr(head.size(), name.size() - head.size() - tail.size());
            if (id.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            try {
                const platform::File file = platform::OpenForReading(steamapps / name);
                if (file.Size() > kMaxManifestSize) {
                    continue;
                }
                if (ManifestValue(file.ReadAll(), "installdir") == folder) {
                    return id;
                }
            } catch (const platform::SystemError&) {
            }
        }
    } catch (const platform::SystemError&) {
    }
    return std::nullopt;
}

} // namespace velmoria::games::running
