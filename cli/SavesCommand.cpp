// Listing the saves found where the player's game keeps them.

#include "cli/Command.h"
#include "cli/TextEscapes.h"
#include "games/SaveFinder.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace velmoria::cli {
namespace {

// --- Local stand-in for the tool's shared JSON text function --------------
// Swap for the shared one once the tool's JSON writer no longer needs Qt:
// it gives the same text as JsonText (valid UTF-8 kept, every other byte as
// its Windows-1252 character), as UTF-8 bytes for nlohmann::json.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

std::string SavesJsonText(std::string_view bytes) {
    // Windows-1252 0x80 to 0x9f; the rest of the page is Latin-1.
    static constexpr std::array<char32_t, 32> kHigh = {
        0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008d, 0x017d, 0x008f, 0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
        0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178,
    };
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = Utf8SequenceLength(bytes.substr(i));
        if (n > 0) {
            out.append(bytes.substr(i, n));
            i += n;
            continue;
        }
        const auto c = static_cast<unsigned char>(bytes[i++]);
        AppendUtf8(out, c >= 0x80 && c < 0xa0 ? kHigh[c - 0x80] : char32_t{c});
    }
    return out;
}
// --- End of the local stand-in ---------------------------------------------

// As backups shows its times: "2026-01-31 12:00:00 UTC"; with iso, as JSON
// does: "2026-01-31T12:00:00Z".
// The calendar of std::chrono, not gmtime_r, which Windows lacks.
std::string TimeText(std::chrono::system_clock::time_point t, bool iso) {
    using namespace std::chrono;
    const sys_seconds at = floor<seconds>(t);
    const sys_days day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss time{at - day};
    char text[48];
    std::snprintf(text, sizeof text,
                  iso ? "%04d-%02u-%02uT%02d:%02d:%02dZ" : "%04d-%02u-%02u %02d:%02d:%02d UTC",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

nlohmann::json FolderJson(const games::ProfilesFolder& f) {
    return {{"path", SavesJsonText(f.path.string())},
            {"prefix", SavesJsonText(f.prefix.string())},
            {"launcher", std::string(games::LauncherName(f.launcher))},
            {"virtualStore", f.virtualStore}};
}

} // namespace

int RunSaves(CommandContext& ctx) {
    const bool json = ctx.args.Has("--json");
    const games::SearchRoots roots = games::SearchRootsFromEnvironment();
    const std::vector<games::ProfilesFolder> folders = games::FindProfilesFolders(roots);
    const std::vector<games::FoundSave> saves = games::ListSaves(folders, roots);
    if (json) {
        nlohmann::json list = nlohmann::json::array();
        for (const games::FoundSave& s : saves) {
            list.push_back({
                {"modified", TimeText(s.summary.modified, true)},
                {"saveName", SavesJsonText(s.summary.saveName)},
                {"levelCode", SavesJsonText(s.summary.levelCode)},
                {"levelTitle", s.levelTitle.empty() ? nlohmann::json(nullptr)
                                                    : nlohmann::json(std::string(s.levelTitle))},
                {"path", SavesJsonText(s.path.string())},
                {"folder", FolderJson(s.folder)},
            });
        }
        nlohmann::json found = nlohmann::json::array();
        for (const games::ProfilesFolder& f : folders) {
            found.push_back(FolderJson(f));
        }
        ctx.out << nlohmann::json{{"saves", list}, {"folders", found}}.dump(4) << '\n';
        return kExitOk;
    }
    for (const games::FoundSave& s : saves) {
        ctx.out << TimeText(s.summary.modified, false) << '\t' << VisibleText(s.summary.saveName)
                << '\t' << VisibleText(s.summary.levelCode) << '\t'
                << (s.levelTitle.empty() ? std::string_view("unknown") : s.levelTitle) << '\t'
                << VisibleText(s.path.string()) << '\n';
    }
    if (saves.empty()) {
        ctx.err << "No saved games found in the game's folders.\n";
    }
    return kExitOk;
}

} // namespace velmoria::cli
