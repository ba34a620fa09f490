#include "document/SaveBackups.h"

#include "document/ByteHash.h"
#include "document/LineCutter.h"
#include "document/SaveDocument.h"
#include "document/SaveFile.h"
#include "platform/Folder.h"
#include "platform/KnownFolders.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>

namespace velmoria {
namespace {

using platform::Folder;
using platform::SystemError;

constexpr char kPathSep = platform::kPathSeparator;

// The save's name, shortened where it and the hash would not fit in one name.
std::string FolderName(const std::string& name, const std::string& hash) {
    std::string kept = name;
    if (kept.size() + hash.size() > platform::kLongestName) {
        kept.resize(platform::kLongestName - hash.size());
        // Cut at a character's start, not inside a UTF-8 sequence.
        while (!kept.empty() && (static_cast<unsigned char>(kept.back()) & 0xC0) == 0x80) {
            kept.pop_back();
        }
        if (!kept.empty() && (static_cast<unsigned char>(kept.back()) & 0x80) != 0) {
            kept.pop_back();
        }
    }
    return kept + hash;
}

// "2026-01-31T12-00-00Z"
constexpr std::size_t kStampLength = 20;

bool IsStamp(std::string_view s) {
    static constexpr std::string_view kShape = "dddd-dd-ddTdd-dd-ddZ";
    if (s.size() != kShape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (kShape[i] == 'd' ? (s[i] < '0' || s[i] > '9') : s[i] != kShape[i]) {
            return false;
        }
    }
    return true;
}

std::string Stamp(std::time_t when) {
    using namespace std::chrono;
    const sys_seconds at{seconds{when}};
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
std::optional<Rank> RankOf(std::string_view name) {
    if (name.size() < 4 || name.substr(name.size() - 4) != ".sav") {
        return std::nullopt;
    }
    name.remove_suffix(4);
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
    std::snprintf(digits, sizeof digits, "%06llu", static_cast<unsigned long long>(number));
    return std::string(digits) + "-" + Stamp(when) + ".sav";
}

// "2026-01-31T12-00-00Z" as "2026-01-31 12:00:00 UTC".
std::string ShownTime(std::string t) {
    t.resize(19);
    t[10] = ' ';
    t[13] = ':';
    t[16] = ':';
    return t + " UTC";
}

constexpr std::string_view kWayOut = "; set VELMORIA_BACKUP_DIR to a folder of your own";

// Why this user must not use the folder; nothing when it may.
std::optional<std::string> WhyNotOwn(const Folder& folder, std::string_view wayOut) {
    if (folder.Status().kind != platform::FileKind::Folder) {
        return "it is not a folder" + std::string(wayOut);
    }
    const platform::FolderOwnership own = folder.Ownership();
    if (!own.byUser) {
        return "it belongs to " + own.owner + ", not to " + platform::ThisUserName() +
               std::string(wayOut);
    }
    if (own.othersMayWrite) {
        return "others than its owner may write in it (" + own.access + ")" + std::string(wayOut);
    }
    return std::nullopt;
}

void RequireOwn(const Folder& folder, const std::string& path, std::string_view wayOut = kWayOut) {
    std::optional<std::string> why;
    try {
        why = WhyNotOwn(folder, wayOut);
    } catch (const SystemError& error) {
        throw BackupFolderError(path, error.Text());
    }
    if (why) {
        throw BackupFolderError(path, *why);
    }
}

} // namespace

Folder OpenOwnFolder(const std::string& root, bool create, std::string_view wayOut) {
    const std::filesystem::path rootPath = platform::PathOfText(root);
    Folder folder;
    try {
        folder = Folder::Open(rootPath);
    } catch (const SystemError& error) {
        if (error.Kind() != platform::ErrorKind::NotFound) {
            throw BackupFolderError(root, error.Text());
        }
        if (!create) {
            return {};
        }
        // Down from the top, links followed as the path given leads, making
        // what is missing.
        const std::filesystem::path top = rootPath.root_path();
        std::string walked = platform::PathText(top);
        Folder at;
        try {
            at = Folder::Open(top.empty() ? std::filesystem::path(".") : top);
        } catch (const SystemError& failure) {
            throw BackupFolderError(root, failure.Text());
        }
        for (const std::filesystem::path& piece : rootPath.relative_path()) {
            const std::string part = platform::PathText(piece);
            if (part.empty() || part == ".") {
                continue;
            }
            const std::string here = walked.empty() ? std::string(".") : walked;
            walked = platform::PathText(platform::PathOfText(walked) / piece);
            Folder next;
            try {
                next = at.OpenFolder(part, true);
            } catch (const SystemError& failure) {
                if (failure.Kind() != platform::ErrorKind::NotFound) {
                    throw BackupFolderError(walked, failure.Text());
                }
                platform::FolderOwnership parent;
                try {
                    parent = at.Ownership();
                } catch (const SystemError& unknown) {
                    throw BackupFolderError(root, unknown.Text());
                }
                if (!parent.byUser && !parent.bySystem) {
                    throw BackupFolderError(
                        root, "it would be made in \"" + here + "\", which belongs to " +
                                  parent.owner + ", and be left there owned by " +
                                  platform::ThisUserName() + std::string(wayOut));
                }
                try {
                    at.MakeFolder(part);
                    next = at.OpenFolder(part, true);
                } catch (const SystemError& unmade) {
                    throw BackupFolderError(walked, unmade.Text());
                }
            }
            at = std::move(next);
        }
        folder = std::move(at);
    }
    RequireOwn(folder, root, wayOut);
    return folder;
}

namespace {

Folder OpenRoot(const std::string& root, bool create) {
    return OpenOwnFolder(root, create, kWayOut);
}

// Opens a save's subfolder from the backups folder itself, never through a
// link planted in its place. Nothing when it is missing and create is false.
Folder OpenSubfolder(const Folder& root, const std::string& rootPath, const std::string& name,
                     bool create) {
    const std::string path = rootPath + kPathSep + name;
    Folder folder;
    try {
        try {
            folder = root.OpenFolder(name);
        } catch (const SystemError& error) {
            if (error.Kind() != platform::ErrorKind::NotFound || !create) {
                throw;
            }
            try {
                root.MakeFolder(name);
            } catch (const SystemError& unmade) {
                throw BackupFolderError(path, unmade.Text());
            }
            folder = root.OpenFolder(name);
        }
    } catch (const SystemError& error) {
        if (error.Kind() == platform::ErrorKind::NotFound && !create) {
            return {};
        }
        bool link = false;
        try {
            link = root.StatusOf(name).kind == platform::FileKind::Link;
        } catch (const SystemError&) {
        }
        if (link) {
            throw BackupFolderError(path, "it is a link, not a folder" + std::string(kWayOut));
        }
        throw BackupFolderError(path, error.Text());
    }
    RequireOwn(folder, path);
    return folder;
}

// The names in a folder, none when it cannot be listed.
std::vector<platform::FolderEntry> EntriesOrNone(const Folder& folder) {
    try {
        return folder.Entries();
    } catch (const SystemError&) {
        return {};
    }
}

// Whether the backups folder holds an entry of exactly this name: on a file
// system that ignores case, "slot1.sav-X" also opens "Slot1.sav-X", the
// folder another save's backups went to.
bool HoldsExactly(const Folder& root, const std::string& name) {
    for (const platform::FolderEntry& entry : EntriesOrNone(root)) {
        if (entry.name == name) {
            return true;
        }
    }
    return false;
}

struct Found {
    Rank rank;
    BackupEntry entry;
};

// This user's regular files in the folder that are backups by name.
std::vector<Found> ListIn(const Folder& dir, const std::string& root,
                          const std::string& subfolder) {
    std::vector<Found> found;
    for (const platform::FolderEntry& e : EntriesOrNone(dir)) {
        const std::optional<Rank> rank = RankOf(e.name);
        if (!rank) {
            continue;
        }
        platform::FileStatus st;
        try {
            st = dir.StatusOf(e.name);
        } catch (const SystemError&) {
            continue;
        }
        if (st.kind != platform::FileKind::Regular || !st.ownedByUser) {
            continue;
        }
        found.push_back({*rank,
                         {root + kPathSep + subfolder + kPathSep + e.name, subfolder, e.name,
                          st.size, ShownTime(rank->stamp)}});
    }
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.rank > b.rank; });
    return found;
}

// A record longer than this is none of this program's: a path is shorter.
constexpr std::uint64_t kLongestRecord = 1 << 17;

// The resolved path a subfolder records, read through the checked folders;
// nothing for a folder this user must not use, or one without a record
// (one an earlier version made).
std::optional<std::string> HomeOf(const Folder& root, const std::string& rootPath,
                                  const std::string& subfolder) {
    try {
        const Folder dir = OpenSubfolder(root, rootPath, subfolder, false);
        if (!dir) {
            return std::nullopt;
        }
        const platform::File file = dir.OpenForReading(kHomeRecord);
        const platform::FileStatus st = file.Status();
        if (st.kind != platform::FileKind::Regular || !st.ownedByUser || st.size > kLongestRecord) {
            return std::nullopt;
        }
        std::string text = file.ReadAll();
        if (text.empty() || text.back() != '\n') {
            return std::nullopt; // cut short
        }
        text.pop_back();
        return text;
    } catch (const UserError&) {
    } catch (const SystemError&) {
    }
    return std::nullopt;
}

// Gives the save's own subfolder its record, so the file's other names find
// it. Only an index: a save whose record could not be written is kept all
// the same, and the next one writes it.
void KeepHome(const Folder& dir, const std::string& savePath) {
    if (savePath.empty()) {
        return;
    }
    try {
        try {
            const platform::File file = dir.OpenForReading(kHomeRecord);
            if (file.Status().size <= kLongestRecord && file.ReadAll() == savePath + "\n") {
                return;
            }
        } catch (const SystemError&) {
        }
        try {
            dir.UnlinkFile(kHomeRecord);
        } catch (const SystemError&) {
        }
        platform::File file = dir.CreateExclusive(kHomeRecord);
        try {
            file.WriteAll(savePath + "\n");
            file.Flush();
        } catch (const SystemError&) {
            file.Close();
            dir.UnlinkFile(kHomeRecord); // no record rather than one cut short
        }
    } catch (const SystemError&) {
    }
}

// One past the highest number in the folder, whoever's the file is, so a
// new backup never takes a name below one already there.
std::uint64_t NextNumber(const Folder& dir) {
    std::uint64_t highest = 0;
    for (const platform::FolderEntry& e : dir.Entries()) {
        if (const std::optional<Rank> rank = RankOf(e.name); rank && rank->numbered) {
            highest = std::max(highest, rank->number);
        }
    }
    return highest + 1;
}

} // namespace

BackupFolderError::BackupFolderError(std::string folder, std::string reason)
    : UserError("Cannot use the backups folder \"" + folder + "\": " + reason),
      folder_(std::move(folder)), reason_(std::move(reason)) {}

std::filesystem::path BackupRoot() {
    if (const auto given = platform::PathFromEnvironment("VELMORIA_BACKUP_DIR")) {
        if (!given->is_absolute()) {
            throw UserError("VELMORIA_BACKUP_DIR is \"" + given->string() +
                            "\", which depends on the current folder; set it to a full path, "
                            "starting with /");
        }
        return *given;
    }
    // Fixed, not the running program's name, so the editor and the tool share it.
    return platform::UserDataFolder() / "velmoria-editor" / "backups";
}

BackupPlace BackupPlaceFor(const std::string& folder, const std::string& name,
                           const std::filesystem::path& root) {
    BackupPlace place;
    place.root = platform::PathText(root);
    while (place.root.size() > 1 && (place.root.back() == '/' || place.root.back() == kPathSep)) {
        place.root.pop_back();
    }
    place.own = FolderName(name, "-" + NameHashHex(folder + "/" + name, 16));
    place.folder = place.own;
    place.savePath = folder +
                     (!folder.empty() && (folder.back() == '/' || folder.back() == kPathSep)
                          ? ""
                          : std::string(1, kPathSep)) +
                     name;
    place.legacy = FolderName(name, "-" + NameHashHex(folder, 12));
    return place;
}

BackupPlace BackupPlaceOf(const FileLocation& file, const std::filesystem::path& root) {
    BackupPlace place = BackupPlaceFor(file.folder, file.name, root);
    if (!file.exists) {
        return place;
    }
    // Only a file with other names now can share another folder's history.
    try {
        const platform::FileStatus now =
            platform::PathStatus(platform::PathOfText(place.savePath), true);
        if (now.id != file.id || now.links < 2) {
            return place;
        }
    } catch (const SystemError&) {
        return place;
    }
    Folder top;
    try {
        top = OpenRoot(place.root, false);
    } catch (const UserError&) {
        return place; // refused by the listing or the backup that uses it
    }
    if (!top) {
        return place;
    }
    struct Named {
        std::string home;
        std::string folder;
    };
    std::vector<Named> recorded;
    bool ownThere = false;
    for (const platform::FolderEntry& entry : EntriesOrNone(top)) {
        if (entry.kind != platform::FileKind::Folder) {
            continue;
        }
        const std::optional<std::string> home = HomeOf(top, place.root, entry.name);
        if (entry.name == place.own) {
            ownThere = true;
            if (home == place.savePath) {
                recorded.push_back({*home, entry.name});
            }
            continue;
        }
        // Another folder claiming this very path is none of the save's.
        if (!home || *home == place.savePath) {
            continue;
        }
        try {
            if (platform::PathStatus(platform::PathOfText(*home), true).id == file.id) {
                recorded.push_back({*home, entry.name});
            }
        } catch (const SystemError&) {
            // That name leads to no file now.
        }
    }
    if (recorded.empty()) {
        return place;
    }
    std::sort(recorded.begin(), recorded.end(),
              [](const Named& a, const Named& b) { return a.home < b.home; });
    place.folder = recorded.front().folder;
    if (ownThere && place.own != place.folder) {
        place.shared.push_back(place.own);
    }
    for (std::size_t i = 1; i < recorded.size(); ++i) {
        if (recorded[i].folder != place.own) {
            place.shared.push_back(recorded[i].folder);
        }
    }
    return place;
}

std::vector<BackupEntry> ListBackups(const BackupPlace& place) {
    const Folder root = OpenRoot(place.root, false);
    if (!root) {
        return {};
    }
    std::vector<const std::string*> subfolders = {&place.folder};
    for (const std::string& sub : place.shared) {
        subfolders.push_back(&sub);
    }
    subfolders.push_back(&place.legacy);
    std::vector<BackupEntry> out;
    for (const std::string* sub : subfolders) {
        if (sub == &place.legacy && !HoldsExactly(root, place.legacy)) {
            continue;
        }
        const Folder dir = OpenSubfolder(root, place.root, *sub, false);
        if (!dir) {
            continue;
        }
        for (Found& f : ListIn(dir, place.root, *sub)) {
            out.push_back(std::move(f.entry));
        }
    }
    return out;
}

platform::File OpenBackup(const BackupPlace& place, const BackupEntry& entry) {
    const std::filesystem::path shown = platform::PathOfText(entry.path);
    const Folder root = OpenRoot(place.root, false);
    const Folder dir = root ? OpenSubfolder(root, place.root, entry.subfolder, false) : Folder();
    if (!dir) {
        throw FileError("open", shown, platform::MissingNameError());
    }
    platform::File file;
    try {
        file = dir.OpenForReading(entry.fileName);
    } catch (const SystemError& error) {
        if (error.Kind() == platform::ErrorKind::NotRegular) {
            throw FileError("open", shown, "It is no longer a file of yours");
        }
        throw FileError("open", shown, error);
    }
    platform::FileStatus st;
    try {
        st = file.Status();
    } catch (const SystemError& error) {
        throw FileError("open", shown, error);
    }
    if (st.kind != platform::FileKind::Regular || !st.ownedByUser) {
        throw FileError("open", shown, "It is no longer a file of yours");
    }
    return file;
}

void PruneBackups(const BackupPlace& place, const std::string& justMade, std::size_t keep) {
    try {
        const Folder root = OpenRoot(place.root, false);
        const Folder dir = root ? OpenSubfolder(root, place.root, place.folder, false) : Folder();
        if (!dir) {
            return;
        }
        const std::string made = justMade.substr(justMade.rfind(kPathSep) + 1);
        const std::vector<Found> all = ListIn(dir, place.root, place.folder);
        for (std::size_t i = std::max<std::size_t>(keep, 1); i < all.size(); ++i) {
            if (all[i].entry.fileName != made) {
                try {
                    dir.UnlinkFile(all[i].entry.fileName);
                } catch (const SystemError&) {
                    // Kept one more time; the next save prunes it.
                }
            }
        }
    } catch (const UserError&) {
        // The save itself is done; a folder that cannot be pruned stays as it is.
    }
}

std::string MakeBackup(const platform::File& from, const Folder& saveFolder,
                       const std::string& name, bool mayLink, const BackupPlace& place,
                       const std::filesystem::path& savePath) {
    const std::string folderPath = place.FolderPath();
    const auto fail = [&](const std::string& folder, const std::string& why) {
        return FileError("write", savePath,
                         "No backup of it could be kept in \"" + folder + "\": " + why);
    };
    Folder root;
    Folder folder;
    try {
        root = OpenRoot(place.root, true);
        folder = OpenSubfolder(root, place.root, place.folder, true);
    } catch (const BackupFolderError& e) {
        throw fail(e.Folder(), e.Reason());
    }
    // Once a backup is there, not before: a save refused leaves no trace.
    // The save's own subfolder is recorded even when another name's keeps
    // the history, so that what an earlier version kept there is listed
    // through every name of the file from now on.
    const auto kept = [&](const std::string& chosen) {
        if (place.folder == place.own) {
            KeepHome(folder, place.savePath);
        } else if (std::find(place.shared.begin(), place.shared.end(), place.own) !=
                   place.shared.end()) {
            try {
                if (const Folder own = OpenSubfolder(root, place.root, place.own, false)) {
                    KeepHome(own, place.savePath);
                }
            } catch (const BackupFolderError&) {
            }
        }
        return folderPath + kPathSep + chosen;
    };
    platform::FileStatus source;
    try {
        source = from.Status();
    } catch (const SystemError& error) {
        throw fail(folderPath, error.Text());
    }
    // A link to another user's file would be a backup they can still change.
    mayLink = mayLink && source.ownedByUser;
    const std::time_t now = std::time(nullptr);
    std::string chosen;
    try {
        for (std::uint64_t number = NextNumber(folder);; ++number) {
            chosen = NumberedName(number, now);
            if (mayLink) {
                bool linked = false;
                try {
                    saveFolder.HardLink(name, folder, chosen);
                    linked = true;
                } catch (const SystemError& error) {
                    if (error.Kind() == platform::ErrorKind::Exists) {
                        continue;
                    }
                    mayLink = false; // another file system, or links not allowed
                }
                if (linked) {
                    bool same = false;
                    try {
                        same = folder.StatusOf(chosen).id == source.id;
                    } catch (const SystemError&) {
                    }
                    if (same) {
                        folder.Flush();
                        return kept(chosen);
                    }
                    // The name led to another file by now: copy the opened one.
                    try {
                        folder.UnlinkFile(chosen);
                    } catch (const SystemError&) {
                    }
                    mayLink = false;
                }
            }
            platform::File to;
            try {
                to = folder.CreateExclusive(chosen);
            } catch (const SystemError& error) {
                if (error.Kind() == platform::ErrorKind::Exists) {
                    continue;
                }
                throw;
            }
            try {
                platform::CopyFileBytes(from, to);
                to.Flush();
                folder.Flush();
            } catch (...) {
                to.Close();
                try {
                    folder.UnlinkFile(chosen);
                } catch (const SystemError&) {
                }
                throw;
            }
            return kept(chosen);
        }
    } catch (const SystemError& failure) {
        throw fail(folderPath, failure.Text());
    }
}

BackupSummary SummarizeBackup(const platform::File& file) {
    std::string head;
    char buffer[1 << 16];
    bool ended = false;
    std::size_t cut = std::string::npos;
    while (head.size() < kSummaryBytes + 8 && !ended) {
        std::size_t n = 0;
        try {
            n = file.ReadAt(buffer, sizeof buffer, head.size());
        } catch (const platform::SystemError&) {
            // An error reads as the end: the summary is only shown.
        }
        if (n == 0) {
            ended = true;
            break;
        }
        head.append(buffer, n);
        if (head.size() < 8) {
            continue;
        }
        const std::string_view body(head.data() + 8, head.size() - 8);
        const std::string_view text = TextBeforeNul(body);
        if (text.size() < body.size()) {
            ended = true; // the text ends at the NUL whatever follows
            break;
        }
        // Seven lines with their breaks read: the rest cannot change the header.
        std::size_t pos = 0;
        std::size_t lines = 0;
        std::string_view line;
        while (lines < kHeaderLineCount && pos < text.size()) {
            const std::size_t end = FindLineEnd(text, pos);
            if (end == text.size()) {
                break;
            }
            pos = ReadLine(text, pos, line);
            ++lines;
        }
        if (lines == kHeaderLineCount) {
            cut = 8 + pos;
            break;
        }
    }
    if (!ended && cut == std::string::npos) {
        return {};
    }
    SaveDocument doc;
    if (doc.OpenBytes(std::string_view(head).substr(0, cut), EntryAccess::Lines) !=
        OpenResult::Accepted) {
        return {HeaderVerdict::Refused, {}, {}};
    }
    return {HeaderVerdict::Valid, doc.SaveName(), doc.LevelCodeAsRead()};
}

} // namespace velmoria
