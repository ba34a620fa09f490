#pragma once
// One open saved game: its header, its level, its entry tree, and the Open
// and Save operations. The window and the command-line tool both edit a save
// through this class, so the same edit writes the same bytes.

#include "document/EntryLines.h"
#include "document/EntryTree.h"
#include "document/SaveFile.h"

#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmoria {

enum class OpenResult { Accepted, Refused };

// What an open builds of the entries: the whole tree, or, for jobs that
// touch a few entries by name, only the lines as read (no Tree() then; the
// entries are reached through FindEntries, EntryName and EntryValue).
enum class EntryAccess { Tree, Lines };

class SaveDocument {
public:
    // Empties the document, then reads the file. Refused leaves it empty.
    // Throws FileError when the file cannot be opened or read.
    OpenResult Open(const QString& path, EntryAccess access = EntryAccess::Tree);
    // Tests, fuzzing and benchmarks only: bytes already in memory, same rules as Open.
    OpenResult OpenBytes(std::string_view bytes, EntryAccess access = EntryAccess::Tree);
    void Clear();

    // Writes the whole file anew through a temporary file in the same
    // folder; the original is replaced only when every byte is on disk.
    // Throws NoLevelError without a level, FileError when writing fails.
    void Save(const QString& path) const;
    // The bytes Save writes, handed over in pieces of about chunkSize (a long
    // run of lines as read, when only the lines are kept, in one piece).
    void Compose(const std::function<void(std::string_view)>& sink,
                 std::size_t chunkSize = 1 << 20) const;
    // Tests, fuzzing and benchmarks only: Compose into one string.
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

    // Empty when opened for EntryAccess::Lines.
    EntryTree& Tree() { return tree_; }
    const EntryTree& Tree() const { return tree_; }

    // For each name the first entry whose Name it is, byte for byte, or
    // kNoNode (always for an empty name); all names in one pass.
    std::vector<NodeId> FindEntries(const std::vector<std::string_view>& names);
    // Entry k, found by FindEntries (any entry when the tree is built).
    std::string_view EntryName(NodeId k) const;
    std::string_view EntryValue(NodeId k) const;
    // The number of entries.
    std::size_t EntryCount() const;

    // Commits a typed value to node k: the stored value is trimmed, and when
    // it differs from the old one the log line for the change is returned.
    // A value that would still hold a line break or NUL after trimming throws
    // std::invalid_argument and the old value stays: written out, it would
    // become lines of its own.
    std::optional<std::string> CommitValue(NodeId k, std::string_view typed);

private:
    OpenResult ReadFrom(QIODevice& stream, const QString& path, EntryAccess access);

    std::string saveName_;
    std::string levelCodeAsRead_;
    int levelIndex_ = -1;
    std::array<std::string, 5> headerLines_;
    EntryAccess access_ = EntryAccess::Tree;
    EntryTree tree_;
    EntryLines lines_;
};

} // namespace velmoria
