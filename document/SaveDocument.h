#pragma once
// One open saved game: its header, its level, its entry tree, and the Open
// and Save operations. The window and the command-line tool both edit a save
// through this class, so the same edit writes the same bytes.

#include "document/EntryTree.h"
#include "document/FileIdentity.h"
#include "document/FileReplace.h"
#include "document/SaveFile.h"
#include "document/UserErrors.h"

#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmoria {

enum class OpenResult { Accepted, Refused };

class SaveDocument {
public:
    // Empties the document, then reads the file. Refused leaves it empty.
    // Throws FileError when the file cannot be opened or read.
    OpenResult Open(const QString& path);
    // Accepts bytes already in memory (tests, fuzzing); same rules as Open.
    OpenResult OpenBytes(std::string bytes);
    void Clear();

    // Writes the whole file anew, keeping what the file is (see
    // ReplaceFile); the original is replaced only when every byte is on
    // disk. The path Open was given writes the file it led to then, or
    // nothing when the name now leads elsewhere; any other path is an
    // output file found now. Throws NoLevelError without a level,
    // FileError when writing fails, ChangedUnderneathError when
    // options.unchanged says no. Returns the path of the backup kept of
    // the replaced file, empty when none was.
    std::string Save(const QString& path, const ReplaceOptions& options = {});
    // The file Open read, and since a save the file that holds it.
    const FileLocation& Origin() const { return origin_; }
    // The file behind the opened name no longer holds, byte for byte, what
    // was last read or written there: changed, replaced or gone. False
    // before a file was opened.
    bool ChangedOnDisk() const;
    // After the user agreed to overwrite a changed file: the file now at
    // the opened name (no link is followed) becomes the one Save writes, or
    // a new file there when it is gone. Throws FileError when something
    // other than a regular file is there.
    void TakeCurrentFile();
    // The open file fd holds what was last read or written.
    bool SameAsLastKnown(int fd) const;
    // The bytes Save writes, handed over in pieces of about chunkSize.
    void Compose(const std::function<void(std::string_view)>& sink,
                 std::size_t chunkSize = 1 << 20) const;
    std::string ComposeAll() const;

    const std::string& SaveName() const { return saveName_; }
    // A line break or NUL would split the header line; such a name throws
    // std::invalid_argument and the old name stays.
    void SetSaveName(std::string name);
    // Trims the save name as leaving its box does.
    void TrimSaveName();

    // Chooser index of the level, -1 when none.
    int LevelIndex() const { return levelIndex_; }
    void SetLevelIndex(int index);
    const std::string& LevelCodeAsRead() const { return levelCodeAsRead_; }

    const std::array<std::string, 5>& HeaderLines() const { return headerLines_; }

    EntryTree& Tree() { return tree_; }
    const EntryTree& Tree() const { return tree_; }

    // Commits a typed value to node k: the stored value is trimmed, and when
    // it differs from the old one the log line for the change is returned.
    // A value that would still hold a line break or NUL after trimming throws
    // std::invalid_argument and the old value stays: written out, it would
    // become lines of its own.
    std::optional<std::string> CommitValue(NodeId k, std::string_view typed);

private:
    OpenResult ReadFrom(QIODevice& stream, const QString& path);

    FileLocation origin_;
    std::string writtenDigest_; // of the last save to origin_, empty before one
    std::string saveName_;
    std::string levelCodeAsRead_;
    int levelIndex_ = -1;
    std::array<std::string, 5> headerLines_;
    EntryTree tree_;
};

} // namespace velmoria
