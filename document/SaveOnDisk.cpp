// Whether the file a SaveDocument came from still holds, byte for byte, what
// was last read or written there, and taking the file as it is now.

#include "document/ByteHash.h"
#include "document/SaveDocument.h"
#include "platform/Folder.h"

namespace velmoria {
namespace {

constexpr std::uint64_t kPrefixSize = kSavePrefixSize;

// Hands each piece of the file, from its start, to f; false when it cannot
// be read to its end.
template <class F> bool ForEachFilePiece(const platform::File& file, F&& f) {
    char buffer[1 << 16];
    std::uint64_t at = 0;
    try {
        while (const std::size_t n = file.ReadAt(buffer, sizeof buffer, at)) {
            if (!f(std::string_view(buffer, n), at)) {
                return false;
            }
            at += n;
        }
    } catch (const platform::SystemError&) {
        return false;
    }
    return true;
}

} // namespace

bool SaveDocument::SameAsLastKnown(const platform::File& file) const {
    ContentDigest digest;
    // Before a save, what was read: the zero prefix and the body the tree holds.
    const std::string_view body = access_ == EntryAccess::Lines ? lines_.Source() : tree_.Source();
    std::uint64_t total = 0;
    const bool read = ForEachFilePiece(file, [&](std::string_view chunk, std::uint64_t at) {
        total = at + chunk.size();
        if (!writtenDigest_.empty()) {
            digest.Add(chunk);
            return true;
        }
        const std::size_t offset = static_cast<std::size_t>(at);
        std::size_t i = 0;
        for (; i < chunk.size() && offset + i < kPrefixSize; ++i) {
            if (chunk[i] != '\0') {
                return false;
            }
        }
        const std::string_view rest = chunk.substr(i);
        const std::size_t from = offset + i - kPrefixSize;
        return rest.empty() ||
               (from + rest.size() <= body.size() && body.substr(from, rest.size()) == rest);
    });
    if (!read) {
        return false;
    }
    if (!writtenDigest_.empty()) {
        return digest.Result() == writtenDigest_;
    }
    return total == body.size() + kPrefixSize;
}

namespace {

std::string DigestOf(const platform::File& file) {
    ContentDigest digest;
    if (!ForEachFilePiece(file, [&](std::string_view chunk, std::uint64_t) {
            digest.Add(chunk);
            return true;
        })) {
        return {}; // unreadable: equal to nothing
    }
    return digest.Result();
}

} // namespace

SaveDocument::FileOnDisk SaveDocument::SeeFileOnDisk() const {
    FileOnDisk seen;
    if (origin_.folder.empty()) {
        return seen;
    }
    try {
        const platform::Folder dir = platform::Folder::Open(origin_.folder);
        if (!dir.Has(origin_.name)) {
            return seen;
        }
        seen.exists = true;
        // A link, FIFO or device there is refused without being followed or waited on.
        const platform::File file = dir.OpenForReading(origin_.name);
        seen.id = file.Identity();
        seen.regular = true;
        seen.digest = DigestOf(file);
    } catch (const platform::SystemError&) {
        // What cannot be looked at is seen as it was found so far.
    }
    return seen;
}

void SaveDocument::TakeFile(const FileOnDisk& seen) {
    if (origin_.folder.empty()) {
        return;
    }
    if (seen.exists && !seen.regular) {
        throw FileError("write", origin_.given, "Not a regular file");
    }
    origin_.exists = seen.exists;
    origin_.id = seen.exists ? seen.id : FileIdentity{};
    writtenDigest_ = seen.digest;
}

bool SaveDocument::ChangedOnDisk() const {
    if (origin_.folder.empty()) {
        return false;
    }
    if (!origin_.exists) {
        // Taken as gone: anything that appeared there since is a change.
        try {
            return platform::Folder::Open(origin_.folder).Has(origin_.name);
        } catch (const platform::SystemError& error) {
            return error.Kind() !=
                   platform::ErrorKind::NotFound; // a folder that is gone holds nothing new
        }
    }
    try {
        const platform::File file =
            platform::Folder::Open(origin_.folder).OpenForReading(origin_.name);
        return file.Identity() != origin_.id || !SameAsLastKnown(file);
    } catch (const platform::SystemError&) {
        return true; // replaced by something else, or gone
    }
}

} // namespace velmoria
