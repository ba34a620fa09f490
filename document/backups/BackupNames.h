#pragma once
// The names of a save's backups subfolder and of the backups in it, and the
// order those names give the backups. For the backups' own files.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace velmoria::backups {

// The save's name, shortened where it and the hash would not fit in one name.
std::string FolderName(const std::string& name, const std::string& hash);

// How a name ranks among backups: numbered ones above those of earlier
// versions, each by number, the earlier ones by time and then counter.
struct Rank {
    bool numbered = false;
    std::uint64_t number = 0; // or the counter of an earlier name
    std::string stamp;

    bool operator>(const Rank& o) const {
        if (numbered != o.numbered) {
            return numbered;
        }
        if (!numbered && stamp != o.stamp) {
            return stamp > o.stamp;
        }
        return number > o.number;
    }
};

// "000042-2026-01-31T12-00-00Z.sav", or the earlier "2026-01-31T12-00-00Z.sav"
// and "2026-01-31T12-00-00Z.2.sav"; nothing for a name that is no backup.
std::optional<Rank> RankOf(std::string_view name);

std::string NumberedName(std::uint64_t number, std::time_t when);

// "2026-01-31T12-00-00Z" as "2026-01-31 12:00:00 UTC".
std::string ShownTime(std::string t);

} // namespace velmoria::backups
