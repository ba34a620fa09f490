#include "document/FileReplace.h"

#include "document/ByteHash.h"
#include "document/SaveBackups.h"
#include "platform/Folder.h"
#include "platform/KnownFolders.h"
#include "platform/Signals.h"

#include <chrono>
#include <optional>
#include <vector>

namespace velmoria {
namespace {

void (*g_stepHook)(const char*) = nullptr;

void Step(const char* name) {
    if (g_stepHook != nullptr) {
        g_stepHook(name);
    }
}

using platform::EndSignalsHeld;
using platform::Folder;
using platform::SystemError;

FileError TooLarge(const std::filesystem::path& path, std::uint64_t maxSize) {
    return FileError("write", path,
                     "The save would be " + std::to_string(maxSize) +
                         " bytes or more, which no save may be; nothing was written");
}

// Writes the produced bytes from offset 0; returns how many. Stops before
// the first byte that would make the file maxSize long.
std::uint64_t WriteProduced(platform::File& file, const ByteProducer& produce,
                            const std::filesystem::path& path, std::uint64_t maxSize,
                            ContentDigest* digest = nullptr) {
    std::uint64_t total = 0;
    produce([&](std::string_view chunk) {
        if (total + chunk.size() >= maxSize) {
            throw TooLarge(path, maxSize);
        }
        file.WriteAllAt(chunk, total);
        if (digest != nullptr) {
            digest->Add(chunk);
        }
        total += chunk.size();
    });
    return total;
}

constexpr std::size_t kSuffixLength = 6;

// Another program holding the save without letting it be replaced (the game,
// on Windows) is told apart from other refusals: closing it is the way out.
FileError WriteError(const std::filesystem::path& path, const SystemError& error) {
    if (error.Kind() == platform::ErrorKind::InUse) {
        return FileError("write", path,
                         "It is in use by another program; close the game and save again");
    }
    return FileError("write", path, error);
}

// Removes temporaries an earlier save of this name left behind when it was
// killed: only regular files of this user with exactly the own pattern, and
// only when no running save still holds them (each holds its lock).
void RemoveLeftovers(const Folder& dir, const std::string& prefix) {
    std::vector<platform::FolderEntry> entries;
    try {
        entries = dir.Entries();
    } catch (const SystemError&) {
        return;
    }
    for (const platform::FolderEntry& entry : entries) {
        const std::string_view name = entry.name;
        if (name.size() != prefix.size() + kSuffixLength ||
            name.substr(0, prefix.size()) != prefix) {
            continue;
        }
        try {
            platform::File file = dir.OpenForReading(entry.name);
            const platform::FileStatus st = file.Status();
            if (!st.ownedByUser || !file.TryLock()) {
                continue;
            }
            if (dir.StatusOf(entry.name).id == st.id) {
                file.Close();
                dir.UnlinkFile(entry.name);
            }
        } catch (const SystemError&) {
            // Not one to remove, or gone by now.
        }
    }
}

// Creates a new temporary beside the save, locked while this save runs.
platform::File CreateTemporary(const Folder& dir, const std::string& prefix, std::string& name) {
    const EndSignalsHeld held;
    platform::File file = dir.CreateTemporary(prefix, kSuffixLength, name);
    platform::WatchTemporary(dir, name);
    file.TryLock();
    return file;
}

// Removes the temporary of this save, which no signal handler removes then.
void DiscardTemporary(const Folder& dir, platform::File& file, const std::string& temporary) {
    const EndSignalsHeld held;
    file.Close();
    try {
        dir.UnlinkFile(temporary);
    } catch (const SystemError&) {
    }
    platform::ForgetTemporary();
}

std::filesystem::path CopyFolder(const ReplaceOptions& options) {
    return options.copyFolder.empty() ? UnfinishedSavesFolder() : options.copyFolder;
}

// A new file only this user may read, every byte of it on disk.
void WriteFileFlushed(const platform::Folder& folder, const std::string& name,
                      std::string_view bytes) {
    platform::File file = folder.CreateExclusive(name);
    file.WriteAll(bytes);
    file.Flush();
}

// The bytes of the file at path, read anew; nothing when it cannot be read.
std::optional<std::string> ReadBack(const std::filesystem::path& path) {
    try {
        return platform::OpenForReading(path).ReadAll();
    } catch (const SystemError&) {
        return std::nullopt;
    }
}

// Writes a verified copy of the old bytes; returns its path.
std::string KeepCopy(const FileLocation& target, const std::filesystem::path& copyFolder,
                     std::string_view old) {
    const std::string folder = platform::PathText(copyFolder);
    const auto noCopy = [&](const std::string& shown, const std::string& why) {
        return FileError("write", target.given,
                         "No copy of it could be kept in \"" + shown + "\": " + why);
    };
    // Only this user may read the copy: the folder is made for them alone,
    // and never inside another user's folder (root with another HOME).
    platform::RestrictToOwner(copyFolder);
    Folder copies;
    try {
        copies = OpenOwnFolder(folder, true,
                               "; run the save as the user whose data folder that is, or set "
                               "XDG_DATA_HOME to a folder of your own");
    } catch (const BackupFolderError& e) {
        throw noCopy(e.Folder(), e.Reason());
    }
    const FileIdentity& id = target.id;
    const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
    const std::string name = std::to_string(id.volume) + "-" + std::to_string(id.index) + "-" +
                             std::to_string(stamp) + ".sav";
    const std::string copy = folder + platform::kPathSeparator + name;
    try {
        WriteFileFlushed(copies, name, old);
        copies.Flush();
        if (ReadBack(platform::PathOfText(copy)) != old) {
            throw SystemError(0, platform::ErrorKind::Other, "It does not read back as written");
        }
    } catch (const SystemError& failure) {
        platform::RemoveFile(platform::PathOfText(copy));
        throw noCopy(folder, FileErrorCause(failure).Text());
    }
    return copy;
}

// What one save does, decided before a byte of it is written: which way
// the new bytes reach the file, where the replaced version is kept, and
// where a rewrite in place keeps the old bytes meanwhile.
struct SavePlan {
    ReplaceWay way = ReplaceWay::Renamed;
    std::optional<BackupPlace> backup; // when the replaced version is kept
    std::filesystem::path copyFolder;  // for ReplaceWay::InPlace without a backup
    // The new file beside the old one, for Renamed and Created: already
    // given the old one's owner, mode and attributes, or ordinary ones.
    std::string temporary;
    platform::File temporaryFile;
};

// A backup read back equal to the old bytes, to stand in for the copy.
std::string KeepVerifiedBackup(const platform::File& file, const Folder& dir,
                               const FileLocation& target, const BackupPlace& place,
                               std::string_view old) {
    const std::string backup = MakeBackup(file, dir, target.name, false, place, target.given);
    if (ReadBack(platform::PathOfText(backup)) != old) {
        platform::RemoveFile(platform::PathOfText(backup));
        throw FileError("write", target.given,
                        "No backup of it could be kept in \"" + place.FolderPath() +
                            "\": it does not read back as written");
    }
    return backup;
}

void Restore(platform::File& file, std::string_view old) {
    file.WriteAllAt(old, 0);
    file.Truncate(old.size());
    file.Flush();
}

// Opens the file anew, past what this process has cached of it as far as
// the system lets it, so what is read is what the file system holds.
platform::File OpenToReadBack(platform::File& written, const Folder& dir,
                              const FileLocation& target) {
    written.ForgetCachedPages();
    platform::File back;
    try {
        back = dir.OpenForReading(target.name);
        if (back.Identity() != target.id) {
            return {};
        }
    } catch (const SystemError&) {
        return {};
    }
    back.ForgetCachedPages();
    return back;
}

// The file reads back as the given size and digest.
bool ReadsBackAs(platform::File& written, const Folder& dir, const FileLocation& target,
                 std::uint64_t size, const std::string& digest) {
    const platform::File back = OpenToReadBack(written, dir, target);
    if (!back) {
        return false;
    }
    ContentDigest hash;
    char buffer[1 << 16];
    std::uint64_t at = 0;
    try {
        while (true) {
            const std::size_t n = back.ReadAt(buffer, sizeof buffer, at);
            if (n == 0) {
                break;
            }
            hash.Add(std::string_view(buffer, n));
            at += n;
        }
    } catch (const SystemError&) {
        return false;
    }
    return at == size && hash.Result() == digest;
}

bool ReadsBackAs(platform::File& written, const Folder& dir, const FileLocation& target,
                 std::string_view bytes) {
    return ReadsBackAs(written, dir, target, bytes.size(), ContentDigest::Of(bytes));
}

ReplaceResult RewriteInPlace(const Folder& dir, const FileLocation& target,
                             const ByteProducer& produce, const ReplaceOptions& options,
                             const SavePlan& plan) {
    const std::filesystem::path& path = target.given;
    platform::File file;
    try {
        file = dir.OpenForWriting(target.name);
    } catch (const platform::SystemError& error) {
        if (error.Kind() == platform::ErrorKind::NotRegular ||
            error.Kind() == platform::ErrorKind::Link) {
            throw FileError("write", path, "The file was replaced after it was opened");
        }
        throw WriteError(path, error);
    }
    if (file.Identity() != target.id) {
        throw FileError("write", path, "The file was replaced after it was opened");
    }
    if (options.unchanged && !options.unchanged(file)) {
        throw ChangedUnderneathError("changed while being edited; nothing written");
    }
    // Too large is known before the old bytes are touched.
    std::uint64_t size = 0;
    produce([&](std::string_view chunk) {
        size += chunk.size();
        if (size >= options.maxSize) {
            throw TooLarge(path, options.maxSize);
        }
    });
    const std::string old = ReadWhole(file, path);
    const std::string copy = plan.backup ? KeepVerifiedBackup(file, dir, target, *plan.backup, old)
                                         : KeepCopy(target, plan.copyFolder, old);
    Step("copy-kept");
    // An interrupt now would leave a mix of old and new bytes; it waits
    // until the file is whole again.
    const EndSignalsHeld held;
    try {
        ContentDigest written;
        const std::uint64_t total = WriteProduced(file, produce, path, options.maxSize, &written);
        Step("rewritten");
        file.Truncate(total);
        Step("truncated");
        file.Flush();
        Step("flushed-in-place");
        // Some file systems report writes done that never reach the file.
        if (!ReadsBackAs(file, dir, target, total, written.Result())) {
            throw UserError("It does not read back as written");
        }
    } catch (...) {
        std::string cause = "The disk may be full";
        try {
            throw;
        } catch (const platform::SystemError& failure) {
            cause = FileErrorCause(failure).Text();
        } catch (const std::exception& e) {
            cause = e.what();
        }
        bool restored = false;
        try {
            Restore(file, old);
            restored = ReadsBackAs(file, dir, target, old);
        } catch (const SystemError&) {
        }
        if (restored) {
            platform::RemoveFile(platform::PathOfText(copy));
            cause += "; the old bytes were written back";
        } else {
            cause += "; the old bytes are kept in \"" + copy + "\"";
        }
        throw FileError("write", path, cause);
    }
    if (!plan.backup) {
        platform::RemoveFile(platform::PathOfText(copy));
        return {ReplaceWay::InPlace, target.id, {}};
    }
    PruneBackups(*plan.backup, copy);
    return {ReplaceWay::InPlace, target.id, copy};
}

// Decides the way of the save. A new file beside the old one is the way,
// unless it cannot be made to be the same file: more than one name leads to
// the old one, the folder takes no new file from this user, or the new file
// cannot be given the old one's owner, mode or attributes. Then the old file
// is rewritten in place.
SavePlan PlanSave(const Folder& dir, const FileLocation& target, const platform::File* old,
                  const ReplaceOptions& options) {
    const char* const verb = target.exists ? "write" : "create";
    SavePlan plan;
    if (options.keepBackup && target.exists) {
        plan.backup =
            BackupPlaceOf(target, options.backupRoot.empty() ? BackupRoot() : options.backupRoot);
    }
    plan.copyFolder = CopyFolder(options);
    plan.way = target.exists ? ReplaceWay::Renamed : ReplaceWay::Created;
    try {
        if (old != nullptr && old->Status().links > 1) {
            plan.way = ReplaceWay::InPlace;
            return plan;
        }
    } catch (const platform::SystemError& error) {
        throw FileError(verb, target.given, error);
    }
    try {
        plan.temporaryFile = CreateTemporary(dir, TemporaryPrefix(target.name), plan.temporary);
    } catch (const SystemError& failure) {
        // A read-only file system is refused the same way, by the open for
        // writing in place.
        if (target.exists && failure.Kind() == platform::ErrorKind::AccessDenied) {
            plan.way = ReplaceWay::InPlace;
            return plan;
        }
        throw FileError(verb, target.given, FileErrorCause(failure));
    }
    Step("temporary-created");
    bool same = true;
    try {
        if (old != nullptr) {
            same = platform::CopyOwnerAndAttributes(*old, plan.temporaryFile);
        } else {
            plan.temporaryFile.TakeDefaultPermissions();
        }
    } catch (const SystemError& error) {
        DiscardTemporary(dir, plan.temporaryFile, plan.temporary);
        throw FileError("write", target.given, error);
    }
    if (!same) {
        DiscardTemporary(dir, plan.temporaryFile, plan.temporary);
        plan.temporary.clear();
        plan.way = ReplaceWay::InPlace;
    }
    return plan;
}

} // namespace

std::string TemporaryPrefix(std::string_view name) {
    // Short whatever the save's own name is, so it fits wherever that name fits.
    return ".velmoria-" + NameHashHex(name) + "-";
}

std::filesystem::path UnfinishedSavesFolder() {
    return platform::UserDataFolder() / "velmoria-saved-game-editor" / "unfinished-saves";
}

void SetReplaceStepHookForTesting(void (*hook)(const char* step)) {
    g_stepHook = hook;
}

void RemoveTemporariesOnSignals() {
    platform::RemoveTemporaryWhenEnded();
}

ReplaceResult ReplaceFile(const FileLocation& target, const ByteProducer& produce,
                          const ReplaceOptions& options) {
    const std::filesystem::path& path = target.given;
    const char* const verb = target.exists ? "write" : "create";
    Folder dir;
    try {
        dir = Folder::Open(platform::PathOfText(target.folder));
    } catch (const SystemError& error) {
        throw FileError(verb, path, error);
    }

    // The name must still lead to the file that was opened, itself no link.
    platform::File old;
    if (target.exists) {
        try {
            old = dir.OpenForReading(target.name);
        } catch (const SystemError& error) {
            if (error.Kind() != platform::ErrorKind::Link &&
                error.Kind() != platform::ErrorKind::NotRegular) {
                throw WriteError(path, error);
            }
        }
        if (!old || old.Identity() != target.id) {
            throw FileError("write", path, "The file was replaced after it was opened");
        }
    } else if (dir.Has(target.name)) {
        throw FileError("write", path, "A file appeared there after the check");
    }
    RemoveLeftovers(dir, TemporaryPrefix(target.name));

    SavePlan plan = PlanSave(dir, target, target.exists ? &old : nullptr, options);
    if (plan.way == ReplaceWay::InPlace) {
        return RewriteInPlace(dir, target, produce, options, plan);
    }
    const std::string& temporary = plan.temporary;
    // The new file's identity, read while it is still open: Windows may
    // refuse a handle's information once the file has been renamed over.
    FileIdentity written;
    const auto discard = [&] { DiscardTemporary(dir, plan.temporaryFile, temporary); };
    std::string backup;
    try {
        WriteProduced(plan.temporaryFile, produce, path, options.maxSize);
        Step("temporary-written");
        plan.temporaryFile.Flush();
        Step("temporary-flushed");
        written = plan.temporaryFile.Identity();
        if (target.exists) {
            if (!dir.Has(target.name) || dir.StatusOf(target.name).id != target.id) {
                discard();
                throw FileError("write", path, "The file was replaced after it was opened");
            }
            if (options.unchanged && !options.unchanged(old)) {
                discard();
                throw ChangedUnderneathError("changed while being edited; nothing written");
            }
            // Before a backup is made: one made for a save that is then
            // refused could not always be taken back (a read-only file's).
            dir.CheckReplaceable(target.name);
            if (plan.backup) {
                backup = MakeBackup(old, dir, target.name, true, *plan.backup, path);
                Step("backup-kept");
            }
        }
        const EndSignalsHeld held;
        try {
            dir.RenameOver(plan.temporaryFile, temporary, dir, target.name);
        } catch (const SystemError&) {
            if (!backup.empty()) {
                platform::RemoveFile(platform::PathOfText(backup));
            }
            throw;
        }
        platform::ForgetTemporary();
    } catch (const SystemError& error) {
        discard();
        throw WriteError(path, error);
    } catch (...) {
        discard();
        throw;
    }
    Step("renamed");
    if (plan.backup) {
        PruneBackups(*plan.backup, backup);
    }
    try {
        dir.Flush();
    } catch (const SystemError& error) {
        // The new file is in place, but the rename may not survive a power cut.
        throw UserError("Cannot write to folder \"" + target.folder + "\". " + error.Text());
    }
    Step("folder-flushed");
    return {plan.way, written, backup};
}

} // namespace velmoria
