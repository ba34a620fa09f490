/*
 * Opens the backups folder and a save's subfolder in it, and refuses either with a
 * BackupFolderError unless it is a folder owned by this user in which no one else may write.
 * OpenOwnFolder opens the root by its path; when the root is missing and create is set, it builds
 * the path one piece at a time from the top. It will not make a piece inside a folder owned by
 * another user, unless that folder belongs to the system. OpenSubfolder opens a name from the
 * already open root folder. Both end in RequireOwn. EntriesOrNone and HoldsExactly list the root,
 * and an unreadable listing counts as empty.
 */
#include "document/backups/BackupFolders.h"

#include "document/SaveBackups.h"

#include <optional>

namespace velmoria {
namespace {

using platform::Folder;
using platform::SystemError;

constexpr char kPathSep = platform::kPathSeparator;

} // namespace

// The message joins the folder and the reason, and both are also kept as given.
BackupFolderError::BackupFolderError(std::string folder, std::string reason)
    : UserError("Cannot use the backups folder \"" + folder + "\": " + reason),
      folder_(std::move(folder)), reason_(std::move(reason)) {}

namespace backups {
namespace {

// Why this user must not use the folder; nothing when it may.
std::optional<std::string> WhyNotOwn(const Folder& folder, std::string_view wayOut) {
    // The checks run in order: kind, then owner, then others' write access. The first that fails
    // gives the reason, with wayOut added so the user learns what to do instead.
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

} // namespace

// A SystemError during the checks, such as an unreadable status, becomes a refusal that names
// path, so callers only have to handle BackupFolderError.
void RequireOwn(const Folder& folder, const std::string& path, std::string_view wayOut) {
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

} // namespace backups

using backups::RequireOwn;

Folder OpenOwnFolder(const std::string& root, bool create, std::string_view wayOut) {
    const std::filesystem::path rootPath = platform::PathOfText(root);
    Folder folder;
    try {
        folder = Folder::Open(rootPath);
    } catch (const SystemError& error) {
        // Only a missing root goes on to be made or skipped; any other failure to open it is a
        // refusal.
        if (error.Kind() != platform::ErrorKind::NotFound) {
            throw BackupFolderError(root, error.Text());
        }
        if (!create) {
            // An empty Folder tells the caller there is no root yet.
            return {};
        }
        // Down from the top, links followed as the path given leads, making
        // what is missing.
        const std::filesystem::path top = rootPath.root_path();
        std::string walked = platform::PathText(top);
        Folder at;
        try {
            // A relative root has an empty root_path, so the walk starts in the current folder.
            at = Folder::Open(top.empty() ? std::filesystem::path(".") : top);
        } catch (const SystemError& failure) {
            throw BackupFolderError(root, failure.Text());
        }
        for (const std::filesystem::path& piece : rootPath.relative_path()) {
            const std::string part = platform::PathText(piece);
            if (part.empty() || part == ".") {
                continue;
            }
            // here names the folder a missing piece would be made in, for the message. walked
            // grows to include this piece before it is opened, so an error names the piece that
            // failed.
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
                // A piece is made only where this user or the system owns the parent; elsewhere
                // the new folder would sit in another user's folder under this user's name.
                if (!parent.byUser && !parent.bySystem) {
                    throw BackupFolderError(
                        root, "it would be made in \"" + here + "\", which belongs to " +
                                  parent.owner + ", and be left there owned by " +
                                  platform::ThisUserName() + std::string(wayOut));
                }
                try {
                    at.MakeFolder(part);
                    // Reopened after making, so that next holds the folder just made.
                    next = at.OpenFolder(part, true);
                } catch (const SystemError& unmade) {
                    throw BackupFolderError(walked, unmade.Text());
                }
            }
            at = std::move(next);
        }
        folder = std::move(at);
    }
    // A found folder and one just made are both checked; only the final folder of the path must
    // pass.
    RequireOwn(folder, root, wayOut);
    return folder;
}

namespace backups {

Folder OpenRoot(const std::string& root, bool create) {
    return OpenOwnFolder(root, create, kWayOut);
}

Folder OpenSubfolder(const Folder& root, const std::string& rootPath, const std::string& name,
                     bool create) {
    const std::string path = rootPath + kPathSep + name;
    Folder folder;
    try {
        try {
            folder = root.OpenFolder(name);
        } catch (const SystemError& error) {
            // A missing subfolder with create set falls through to be made; anything else goes to
            // the outer handler.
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
        // A missing subfolder without create gives an empty Folder, which callers test with !.
        if (error.Kind() == platform::ErrorKind::NotFound && !create) {
            return {};
        }
        // A link in the name's place gets a reason of its own. If its status cannot be read, the
        // open error's text is used instead.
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

std::vector<platform::FolderEntry> EntriesOrNone(const Folder& folder) {
    try {
        return folder.Entries();
    } catch (const SystemError&) {
        return {};
    }
}

// Names are compared byte for byte, so an entry that differs only in case does not count.
bool HoldsExactly(const Folder& root, const std::string& name) {
    for (const platform::FolderEntry& entry : EntriesOrNone(root)) {
        if (entry.name == name) {
            return true;
        }
    }
    return false;
}

} // namespace backups
} // namespace velmoria
