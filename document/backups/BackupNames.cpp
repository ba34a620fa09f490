/*
 * Builds and reads the names of backup files and subfolders. FolderName joins a save name and hash
 * within platform::kLongestName bytes. NumberedName writes a zero-padded number, a dash, a UTC
 * stamp and ".sav". RankOf reads that form back, or the stamp-only forms, into a Rank for
 * ordering. ShownTime turns a stamp into text for display. A stamp is always 20 characters, of the
 * shape dddd-dd-ddTdd-dd-ddZ.
 */
#include "document/backups/BackupNames.h"

#include "platform/Folder.h"

#include <chrono>
#include <cstdio>

namespace velmoria::backups {

std::string FolderName(const std::string& name, const std::string& hash) {
    std::string kept = name;
    // Only the name is cut; the hash stays whole. For a 17-byte hash, the name keeps at most
    // kLongestName - 17 bytes.
    if (kept.size() + hash.size() > platform::kLongestName) {
        kept.resize(platform::kLongestName - hash.size());
        // Cut at a character's start, not inside a UTF-8 sequence.
        while (!kept.empty() && (static_cast<unsigned char>(kept.back()) & 0xC0) == 0x80) {
            kept.pop_back();
        }
        // A lead byte now at the end has had its continuation bytes cut off, so it goes too.
        if (!kept.empty() && (static_cast<unsigned char>(kept.back()) & 0x80) != 0) {
            kept.pop_back();
        }
    }
    return kept + hash;
}

namespace {

// "2026-01-31T12-00-00Z"
constexpr std::size_t kStampLength = 20;

bool IsStamp(std::string_view s) {
    static constexpr std::string_view kShape = "dddd-dd-ddTdd-dd-ddZ";
    if (s.size() != kShape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A 'd' in the shape accepts any ASCII digit; every other character must match exactly.
        if (kShape[i] == 'd' ? (s[i] < '0' || s[i] > '9') : s[i] != kShape[i]) {
            return false;
        }
    }
    return true;
}

std::string Stamp(std::time_t when) {
    using namespace std::chrono;
    const sys_seconds at{seconds{when}};
    // floor rather than a plain cast, so a time before the epoch still gives a time of day from 0
    // to 86399 seconds.
    const sys_days day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss time{at - day};
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d-%02d-%02dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

// Digits only, at most 18 of them (so one more never overflows).
std::optional<std::uint64_t> Number(std::string_view digits) {
    // Eighteen digits stay below 10^18, far under the uint64 limit, so n * 10 + 9 never overflows.
    if (digits.empty() || digits.size() > 18) {
        return std::nullopt;
    }
    std::uint64_t n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
}

} // namespace

std::optional<Rank> RankOf(std::string_view name) {
    if (name.size() < 4 || name.substr(name.size() - 4) != ".sav") {
        return std::nullopt;
    }
    name.remove_suffix(4);
    // The first dash is taken. A stamp-only name has its first dash inside the stamp, so dash + 1
    // + 20 cannot equal its size and it falls through below.
    if (const std::size_t dash = name.find('-'); dash != std::string_view::npos &&
                                                 dash + 1 + kStampLength == name.size() &&
                                                 IsStamp(name.substr(dash + 1))) {
        if (const std::optional<std::uint64_t> n = Number(name.substr(0, dash))) {
            return Rank{true, *n, std::string(name.substr(dash + 1))};
        }
    }
    if (name.size() < kStampLength || !IsStamp(name.substr(0, kStampLength))) {
        return std::nullopt;
    }
    // A bare stamp ranks as counter 1, below a ".2" name of the same stamp.
    Rank rank{false, 1, std::string(name.substr(0, kStampLength))};
    const std::string_view rest = name.substr(kStampLength);
    if (rest.empty()) {
        return rank;
    }
    if (rest[0] != '.') {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> counter = Number(rest.substr(1));
    if (!counter) {
        return std::nullopt;
    }
    rank.number = *counter;
    return rank;
}

std::string NumberedName(std::uint64_t number, std::time_t when) {
    char digits[24];
    // Numbers are padded to six digits, so 42 becomes "000042". Longer numbers widen the name, and
    // RankOf still reads them up to 18 digits.
    std::snprintf(digits, sizeof digits, "%06llu", static_cast<unsigned long long>(number));
    return std::string(digits) + "-" + Stamp(when) + ".sav";
}

std::string ShownTime(std::string t) {
    // Keeps the first 19 characters, dropping the 'Z', then puts a space between date and time and
    // colons inside the time.
    t.resize(19);
    t[10] = ' ';
    t[13] = ':';
    t[16] = ':';
    return t + " UTC";
}

} // namespace velmoria::backups
