#include "document/SaveBackups.h"

#include "document/ByteHash.h"
#include "document/LineCutter.h"
#include "document/SaveDocument.h"
#include "document/SaveFile.h"
#include "platform/KnownFolders.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <optional>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmoria {
namespace {

using platform::CheckSystemCall;

// The save's name, shortened where it and the hash would not fit in one name.
std::string FolderName(const std::string& name, const std::string& hash) {
    std::string kept = name;
    if (kept.size() + hash.size() > NAME_MAX) {
        kept.resize(NAME_MAX - hash.size());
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
    std::tm utc{};
    ::gmtime_r(&when, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H-%M-%SZ", &utc);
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

std::string UserName(uid_t uid) {
    std::string text;
    if (const passwd* pw = ::getpwuid(uid); pw != nullptr && pw->pw_name != nullptr) {
        text = pw->pw_name;
        text += " (uid ";
    } else {
        text = "user (uid ";
    }
    return text + std::to_string(uid) + ")";
}

constexpr std::string_view kWayOut = "; set VELMORIA_BACKUP_DIR to a folder of your own";

// Why this user must not use the folder; nothing when it may.
std::optional<std::string> WhyNotOwn(const struct stat& st, std::string_view wayOut) {
    if (!S_ISDIR(st.st_mode)) {
        return "it is not a folder" + std::string(wayOut);
    }
    if (st.st_uid != ::geteuid()) {
        return "it belongs to " + UserName(st.st_uid) + ", not to " + UserName(::geteuid()) +
               std::string(wayOut);
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return std::string("others than its owner may write in it (mode ") + mode + ")" +
               std::string(wayOut);
    }
    return std::nullopt;
}

void RequireOwn(int fd, const std::string& path, std::string_view wayOut = kWayOut) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        throw BackupFolderError(path, FileErrorCause::FromErrno(errno).Text());
    }
    if (const std::optional<std::string> why = WhyNotOwn(st, wayOut)) {
        throw BackupFolderError(path, *why);
    }
}

} // namespace

UniqueFd OpenOwnFolder(const std::string& root, bool create, std::string_view wayOut) {
    UniqueFd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd && errno == ENOENT && create) {
        UniqueFd at(::open(root[0] == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        std::string walked;
        for (std::size_t from = root[0] == '/' ? 1 : 0; at && from <= root.size();) {
            std::size_t end = root.find('/', from);
            if (end == std::string::npos) {
                end = root.size();
            }
            const std::string part = root.substr(from, end - from);
            from = end + 1;
            if (part.empty() || part == ".") {
                continue;
            }
            const std::string here = walked.empty() ? (root[0] == '/' ? "/" : ".") : walked;
            walked += walked.empty() && root[0] != '/' ? part : "/" + part;
            UniqueFd next(::openat(at.Get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!next && errno == ENOENT) {
                struct stat parent {};
                if (::fstat(at.Get(), &parent) != 0) {
                    throw BackupFolderError(root, FileErrorCause::FromErrno(errno).Text());
                }
                if (parent.st_uid != ::geteuid() && parent.st_uid != 0) {
                    throw BackupFolderError(
                        root, "it would be made in \"" + here + "\", which belongs to " +
                                  UserName(parent.st_uid) + ", and be left there owned by " +
                                  UserName(::geteuid()) + std::string(wayOut));
                }
                if (::mkdirat(at.Get(), part.c_str(), 0700) != 0 && errno != EEXIST) {
                    throw BackupFolderError(walked, FileErrorCause::FromErrno(errno).Text());
                }
                next =
                    UniqueFd(::openat(at.Get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            }
            if (!next) {
                throw BackupFolderError(walked, FileErrorCause::FromErrno(errno).Text());
            }
            at = std::move(next);
        }
        fd = std::move(at);
    }
    if (!fd) {
        if (errno == ENOENT && !create) {
            return {};
        }
        throw BackupFolderError(root, FileErrorCause::FromErrno(errno).Text());
    }
    RequireOwn(fd.Get(), root, wayOut);
    return fd;
}

namespace {

UniqueFd OpenRoot(const std::string& root, bool create) {
    return OpenOwnFolder(root, create, kWayOut);
}

// Opens a save's subfolder from the backups folder's descriptor, never
// through a link planted in its place. Nothing when it is missing and create
// is false.
UniqueFd OpenSubfolder(int rootfd, const std::string& root, const std::string& name, bool create) {
    const std::string path = root + "/" + name;
    const auto open = [&] {
        return UniqueFd(
            ::openat(rootfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    };
    UniqueFd fd = open();
    if (!fd && errno == ENOENT && create) {
        if (::mkdirat(rootfd, name.c_str(), 0700) != 0 && errno != EEXIST) {
            throw BackupFolderError(path, FileErrorCause::FromErrno(errno).Text());
        }
        fd = open();
    }
    if (!fd) {
        const int error = errno;
        if (error == ENOENT && !create) {
            return {};
        }
        struct stat st {};
        if (::fstatat(rootfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            throw BackupFolderError(path, "it is a link, not a folder" + std::string(kWayOut));
        }
        throw BackupFolderError(path, FileErrorCause::FromErrno(error).Text());
    }
    RequireOwn(fd.Get(), path);
    return fd;
}

// Whether the backups folder holds an entry of exactly this name: on a file
// system that ignores case, "slot1.sav-X" also opens "Slot1.sav-X", the
// folder another save's backups went to.
bool HoldsExactly(int rootfd, const std::string& name) {
    const int listed = ::dup(rootfd);
    if (listed < 0) {
        return false;
    }
    DIR* dir = ::fdopendir(listed);
    if (dir == nullptr) {
        ::close(listed);
        return false;
    }
    ::rewinddir(dir);
    bool found = false;
    while (const dirent* e = ::readdir(dir)) {
        if (name == e->d_name) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

struct Found {
    Rank rank;
    BackupEntry entry;
};

// This user's regular files in the folder that are backups by name.
std::vector<Found> ListIn(int dirfd, const std::string& root, const std::string& subfolder) {
    std::vector<Found> found;
    const int listed = ::dup(dirfd);
    if (listed < 0) {
        return found;
    }
    DIR* dir = ::fdopendir(listed);
    if (dir == nullptr) {
        ::close(listed);
        return found;
    }
    ::rewinddir(dir);
    while (const dirent* e = ::readdir(dir)) {
        const std::optional<Rank> rank = RankOf(e->d_name);
        struct stat st {};
        if (!rank || ::fstatat(dirfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
            continue;
        }
        found.push_back({*rank,
                         {root + "/" + subfolder + "/" + e->d_name, subfolder, e->d_name,
                          static_cast<std::uint64_t>(st.st_size), ShownTime(rank->stamp)}});
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.rank > b.rank; });
    return found;
}

// One past the highest number in the folder, whoever's the file is, so a
// new backup never takes a name below one already there.
std::uint64_t NextNumber(int dirfd) {
    std::uint64_t highest = 0;
    const int listed = ::dup(dirfd);
    CheckSystemCall(listed >= 0);
    DIR* dir = ::fdopendir(listed);
    if (dir == nullptr) {
        const int error = errno;
        ::close(listed);
        throw platform::SystemError(error);
    }
    ::rewinddir(dir);
    while (const dirent* e = ::readdir(dir)) {
        if (const std::optional<Rank> rank = RankOf(e->d_name); rank && rank->numbered) {
            highest = std::max(highest, rank->number);
        }
    }
    ::closedir(dir);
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
    place.root = root.string();
    while (place.root.size() > 1 && place.root.back() == '/') {
        place.root.pop_back();
    }
    place.folder = FolderName(name, "-" + NameHashHex(folder + "/" + name, 16));
    place.legacy = FolderName(name, "-" + NameHashHex(folder, 12));
    return place;
}

std::vector<BackupEntry> ListBackups(const BackupPlace& place) {
    const UniqueFd root = OpenRoot(place.root, false);
    if (!root) {
        return {};
    }
    std::vector<BackupEntry> out;
    for (const std::string* sub : {&place.folder, &place.legacy}) {
        if (sub == &place.legacy && !HoldsExactly(root.Get(), place.legacy)) {
            continue;
        }
        const UniqueFd dir = OpenSubfolder(root.Get(), place.root, *sub, false);
        if (!dir) {
            continue;
        }
        for (Found& f : ListIn(dir.Get(), place.root, *sub)) {
            out.push_back(std::move(f.entry));
        }
    }
    return out;
}

platform::File OpenBackup(const BackupPlace& place, const BackupEntry& entry) {
    const std::filesystem::path shown(entry.path);
    const UniqueFd root = OpenRoot(place.root, false);
    UniqueFd dir =
        root ? OpenSubfolder(root.Get(), place.root, entry.subfolder, false) : UniqueFd();
    if (!dir) {
        throw FileError("open", shown, FileErrorCause::FromErrno(ENOENT));
    }
    UniqueFd fd(::openat(dir.Get(), entry.fileName.c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        throw FileError("open", shown, FileErrorCause::FromErrno(errno));
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        throw FileError("open", shown, FileErrorCause::FromErrno(errno));
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        throw FileError("open", shown, "It is no longer a file of yours");
    }
    return platform::File::Adopt(fd.Release());
}

void PruneBackups(const BackupPlace& place, const std::string& justMade, std::size_t keep) {
    try {
        const UniqueFd root = OpenRoot(place.root, false);
        const UniqueFd dir =
            root ? OpenSubfolder(root.Get(), place.root, place.folder, false) : UniqueFd();
        if (!dir) {
            return;
        }
        const std::string made = justMade.substr(justMade.rfind('/') + 1);
        const std::vector<Found> all = ListIn(dir.Get(), place.root, place.folder);
        for (std::size_t i = std::max<std::size_t>(keep, 1); i < all.size(); ++i) {
            if (all[i].entry.fileName != made) {
                ::unlinkat(dir.Get(), all[i].entry.fileName.c_str(), 0);
            }
        }
    } catch (const UserError&) {
        // The save itself is done; a folder that cannot be pruned stays as it is.
    }
}

std::string MakeBackup(const platform::File& from, int dirfd, const std::string& name, bool mayLink,
                       const BackupPlace& place, const std::filesystem::path& savePath) {
    const std::string folderPath = place.FolderPath();
    const auto fail = [&](const std::string& folder, const std::string& why) {
        return FileError("write", savePath,
                         "No backup of it could be kept in \"" + folder + "\": " + why);
    };
    UniqueFd folder;
    try {
        const UniqueFd root = OpenRoot(place.root, true);
        folder = OpenSubfolder(root.Get(), place.root, place.folder, true);
    } catch (const BackupFolderError& e) {
        throw fail(e.Folder(), e.Reason());
    }
    platform::FileStatus source;
    try {
        source = from.Status();
    } catch (const platform::SystemError& error) {
        throw fail(folderPath, error.Text());
    }
    // A link to another user's file would be a backup they can still change.
    mayLink = mayLink && source.ownedByUser;
    const std::time_t now = std::time(nullptr);
    std::string chosen;
    try {
        for (std::uint64_t number = NextNumber(folder.Get());; ++number) {
            chosen = NumberedName(number, now);
            if (mayLink) {
                if (::linkat(dirfd, name.c_str(), folder.Get(), chosen.c_str(), 0) == 0) {
                    struct stat linked {};
                    if (::fstatat(folder.Get(), chosen.c_str(), &linked, AT_SYMLINK_NOFOLLOW) ==
                            0 &&
                        FileIdentity{linked.st_dev, linked.st_ino} == source.id) {
                        CheckSystemCall(::fsync(folder.Get()) == 0);
                        return folderPath + "/" + chosen;
                    }
                    // The name led to another file by now: copy the opened one.
                    ::unlinkat(folder.Get(), chosen.c_str(), 0);
                    mayLink = false;
                } else if (errno == EEXIST) {
                    continue;
                } else {
                    mayLink = false; // another file system, or links not allowed
                }
            }
            platform::File to = platform::File::Adopt(
                ::openat(folder.Get(), chosen.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!to && errno == EEXIST) {
                continue;
            }
            CheckSystemCall(static_cast<bool>(to));
            try {
                platform::CopyFileBytes(from, to);
                to.Flush();
                CheckSystemCall(::fsync(folder.Get()) == 0);
            } catch (...) {
                ::unlinkat(folder.Get(), chosen.c_str(), 0);
                throw;
            }
            return folderPath + "/" + chosen;
        }
    } catch (const platform::SystemError& failure) {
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
