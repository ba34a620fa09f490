/*
 * Finds which file a path names when a save is opened or written, and records its resolved folder,
 * listed name and identity. OpenRegularForReading opens first and then checks that the resolved
 * path still leads to the opened identity. LocateOutput accepts either an existing regular file or
 * a new name in an existing folder. Both finish in UseNameOnDisk, which swaps in the folder's
 * listed spelling when that spelling leads to a regular file. NameOnDisk looks for an exact listed
 * match, then a listed name with the same identity, then the single entry equal but for case.
 * Failures from the platform are rethrown as FileError with the verb of the attempted action.
 */
#include "document/FileIdentity.h"

#include "document/UserErrors.h"
#include "platform/Folder.h"

#include <string_view>
#include <vector>

namespace velmoria {

namespace {

// Shown when an existing output is neither a regular file nor a folder.
constexpr const char* kNotRegular = "Not a regular file";

// The next character of a UTF-8 name, a byte of no valid sequence as
// itself; at moves past it.
char32_t NextCharacter(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // Sequence length comes from the lead byte as in UTF-8: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx
    // is 3 and 11110xxx is 4. A continuation byte or any higher lead gets 0.
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    // A bad lead byte or a sequence cut short by the end is returned as its own character and
    // passed by one byte, so comparison always advances and never reads past the text.
    if (length <= 1 || at + length > text.size()) {
        ++at;
        return lead;
    }
    // The mask keeps the lead's payload bits: 0x1F for length 2, 0x0F for 3, 0x07 for 4. For "é"
    // (C3 A9) c starts at 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9.
    char32_t c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        // Only the lead is consumed on a broken sequence, so the offending byte is read again as
        // the start of the next character.
        if ((byte(at + i) & 0xC0) != 0x80) {
            ++at;
            return lead;
        }
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    at += length;
    return c;
}

// The small letter of the scripts players name their saves in; a file
// system that ignores case folds at least these.
char32_t Folded(char32_t c) {
    // These are ASCII capitals, Latin-1 capitals except 0xD7, Greek capitals except 0x3A2, and
    // Cyrillic 0x410 to 0x42F, each 0x20 below its small letter: 0xC9 gives 0xE9.
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
        (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F)) {
        return c + 0x20;
    }
    if (c >= 0x400 && c <= 0x40F) {
        // Cyrillic 0x400 to 0x40F have their small letters at 0x450 to 0x45F.
        return c + 0x50;
    }
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
        // In these ranges the capital is even and the small letter follows it, so c | 1 maps 0x100
        // to 0x101 and leaves small letters unchanged.
        return c | 1;
    }
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
        // Here the capital is odd and the small letter is the next even value: 0x141 becomes
        // 0x142.
        return (c & 1) != 0 ? c + 1 : c;
    }
    return c;
}

bool SameButCase(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (Folded(NextCharacter(a, i)) != Folded(NextCharacter(b, j))) {
            return false;
        }
    }
    // Both texts must run out together; when one is a case-folded prefix of the other, the result
    // is false.
    return i == a.size() && j == b.size();
}

void Split(const std::filesystem::path& resolved, FileLocation& where) {
    where.folder = platform::PathText(resolved.parent_path());
    where.name = platform::PathText(resolved.filename());
}

// Where the folder lists the file under another spelling, the location
// names it as listed, and its identity is what that name gives.
void UseNameOnDisk(FileLocation& where) {
    const std::string listed = NameOnDisk(where.folder, where.name);
    // When the listed spelling is the typed one, the location already holds the identity found
    // through it.
    if (listed == where.name) {
        return;
    }
    try {
        const platform::FileStatus status =
            platform::Folder::Open(platform::PathOfText(where.folder)).StatusOf(listed);
        // The listed spelling is taken only when it leads to a regular file, and the identity is
        // taken from that same lookup so name and id match.
        if (status.kind == platform::FileKind::Regular) {
            where.name = listed;
            where.id = status.id;
        }
    } catch (const platform::SystemError&) {
        // The typed spelling stays.
    }
}

} // namespace

std::string NameOnDisk(const std::string& folder, const std::string& name) {
    try {
        const platform::Folder dir = platform::Folder::Open(platform::PathOfText(folder));
        std::vector<std::string> others;
        // An exact listed match ends the search at once; every other name is kept for the second
        // pass.
        for (platform::FolderEntry& entry : dir.Entries()) {
            if (entry.name == name) {
                return name;
            }
            others.push_back(std::move(entry.name));
        }
        // A typed name that leads nowhere has no spelling to translate.
        if (!dir.Has(name)) {
            return name;
        }
        const FileIdentity typed = dir.StatusOf(name).id;
        std::vector<std::string> sameButCase;
        for (const std::string& other : others) {
            // The first listed name whose identity equals the typed name's is the spelling used.
            if (dir.Has(other) && dir.StatusOf(other).id == typed) {
                return other;
            }
            if (SameButCase(other, name)) {
                sameButCase.push_back(other);
            }
        }
        // FUSE without inode numbers of its own numbers each spelling apart;
        // the one entry equal but for case is the file the typed name found.
        return sameButCase.size() == 1 ? sameButCase.front() : name;
    } catch (const platform::SystemError&) {
        return name; // a folder that cannot be listed keeps the typed spelling
    }
}

platform::File OpenRegularForReading(const std::filesystem::path& path, std::uint64_t maxSize,
                                     FileLocation* where) {
    platform::File file;
    platform::FileStatus status;
    try {
        file = platform::OpenForReading(path);
        status = file.Status();
    } catch (const platform::SystemError& error) {
        throw FileError("open", path, error);
    }
    // A file of exactly maxSize bytes is refused too. Other limits are shown in whole mebibytes: a
    // maxSize of 67108864 reads "64 MB".
    if (status.size >= maxSize) {
        throw FileError("open", path,
                        maxSize == kMaxSaveSize
                            ? std::string("The file is 4 GB or larger")
                            : "The file is " + std::to_string(maxSize >> 20) + " MB or larger");
    }
    if (where != nullptr) {
        // The name must still lead to the file just opened.
        std::filesystem::path full;
        bool same = false;
        try {
            full = platform::ResolvedPath(path);
            // Any failure to resolve or stat leaves same false, so it is reported as a replaced
            // file.
            same = platform::PathStatus(full, true).id == status.id;
        } catch (const platform::SystemError&) {
        }
        if (!same) {
            throw FileError("open", path, "The file was replaced while being opened");
        }
        where->given = path;
        // Folder and name come from the resolved path, not from the given one.
        Split(full, *where);
        where->id = status.id;
        where->exists = true;
        UseNameOnDisk(*where);
    }
    return file;
}

FileLocation LocateOutput(const std::filesystem::path& path) {
    FileLocation where;
    where.given = path;
    try {
        // Only NotFound leads to the new-file branch; any other failure refuses the output.
        platform::PathStatus(path, false);
    } catch (const platform::SystemError& error) {
        if (error.Kind() != platform::ErrorKind::NotFound) {
            throw FileError("create", path, error);
        }
        // A new file: its folder must exist and is resolved instead.
        const std::filesystem::path folder =
            path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
        std::filesystem::path full;
        try {
            full = platform::ResolvedPath(folder);
        } catch (const platform::SystemError& failure) {
            throw FileError("create", path, failure);
        }
        bool isFolder = false;
        try {
            isFolder = platform::PathStatus(full, true).kind == platform::FileKind::Folder;
        } catch (const platform::SystemError& failure) {
            throw FileError("create", path, failure);
        }
        if (!isFolder) {
            throw FileError("create", path, "Not a directory");
        }
        where.folder = platform::PathText(full);
        where.name = platform::PathText(path.filename());
        // A path ending in a separator, or ending in "." or "..", names no file, so it is refused
        // as a folder.
        if (where.name.empty() || where.name == "." || where.name == "..") {
            throw FileError("create", path, "Is a directory");
        }
        // A new name keeps a default id and exists false.
        return where;
    }
    platform::FileStatus status;
    try {
        status = platform::PathStatus(path, true);
    } catch (const platform::SystemError& error) {
        // The first status call found the name, so NotFound while following links means it leads
        // nowhere.
        if (error.Kind() == platform::ErrorKind::NotFound) {
            throw FileError("write", path, "Not writing through a dangling symbolic link");
        }
        throw FileError("write", path, error);
    }
    if (status.kind != platform::FileKind::Regular) {
        const bool folder = status.kind == platform::FileKind::Folder;
        // A folder is reported as a failed create; any other non-regular kind is reported as a
        // failed write.
        throw FileError(folder ? "create" : "write", path, folder ? "Is a directory" : kNotRegular);
    }
    std::filesystem::path full;
    try {
        full = platform::ResolvedPath(path);
    } catch (const platform::SystemError& error) {
        throw FileError("write", path, error);
    }
    Split(full, where);
    where.id = status.id;
    where.exists = true;
    UseNameOnDisk(where);
    return where;
}

std::string ReadWhole(const platform::File& file, const std::filesystem::path& path) {
    try {
        return file.ReadAll();
    } catch (const platform::SystemError& error) {
        throw FileError("read", path, error);
    }
}

} // namespace velmoria
