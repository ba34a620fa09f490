#pragma once
// One open saved game: its header, its level, its entry tree, and the Open
// and Save operations. The window and the command-line tool both edit a save
// through this class, so the same edit writes the same bytes.
//
// One class, defined in a file per job: SaveDocument.cpp what it holds and
// its edits, SaveReading.cpp the open, SaveOnDisk.cpp whether the file on
// disk still holds it, SaveWriting.cpp the bytes written and the save.

#include "document/EntryLines.h"
#include "document/EntryTree.h"
#include "document/FileIdentity.h"
#include "document/FileReplace.h"
#include "document/LogLines.h"
#include "document/SaveFile.h"
#include "document/UserErrors.h"
#include "platform/File.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmoria {

enum class OpenResult { Accepted, Refused };

// A NUL byte ends a save's text; what follows it is not kept by a save.
struct BytesAfterNul {
    std::uint64_t offset; // of the NUL in the file: the bytes before it are kept
    std::uint64_t count;  // the NUL and every byte after it
};

// What an open builds of the entries: the whole tree, or, for jobs that
// touch a few entries by name, only the lines as read (no Tree() then; the
// entries are reached through FindEntries, EntryName and EntryValue).
// Found reads the file in pieces through one small buffer and keeps only the
// first entry of each name given to FindOnOpen, stopping once all are
// found: for a lookup that writes nothing (no Save, Compose or EntryCount).
enum class EntryAccess { Tree, Lines, Found };

class SaveDocument {
public:
    // Empties the document, then reads the file. Refused leaves it empty.
    // Throws FileError when the file cannot be opened or read.
    OpenResult Open(const std::filesystem::path& path, EntryAccess access = EntryAccess::Tree);
    // Tests, fuzzing and benchmarks only: bytes already in memory, same rules as Open.
    OpenResult OpenBytes(std::string_view bytes, EntryAccess access = EntryAccess::Tree);
    // Up to size bytes into into from where the stream stands, 0 at its
    // end; throws platform::SystemError.
    using ReadSome = std::function<std::size_t(char* into, std::size_t size)>;
    // The same for a stream already open for reading at its start (standard
    // input redirected from a file) that holds size bytes; path names it in
    // messages.
    OpenResult OpenStream(const ReadSome& read, std::uint64_t size,
                          const std::filesystem::path& path,
                          EntryAccess access = EntryAccess::Tree);
    void Clear();
    // The names an open for EntryAccess::Found looks for; kept by Clear.
    void FindOnOpen(std::vector<std::string> names) { namesToFind_ = std::move(names); }
    // Instead: an open for EntryAccess::Found hands every entry line to
    // visit as it is read, once the header is known, and keeps none.
    void VisitOnOpen(std::function<void(const EntryLineView&)> visit) { visit_ = std::move(visit); }
    // Or: the entry lines handed to visit as they are read, a run of whole
    // lines at a time, once the header is known; none is kept. A run holds
    // no NUL and ends right after a line's break (a CR LF never split), or
    // at the text's end; runs follow each other without a gap, and any may be
    // empty. For a job that looks at millions of lines, each call
    // costs what a few hundred KiB of them cost, not one call per line.
    void VisitRunsOnOpen(std::function<void(std::string_view)> visit) {
        visitRuns_ = std::move(visit);
    }
    // For a job that never saves (a comparison, a lookup): Open maps the
    // file's bytes instead of reading them into memory of its own. A save
    // of such a document first takes a copy of what it views, so that a
    // rewrite of that very file in place cannot change what is being written.
    void MapOnOpen() { mapOnOpen_ = true; }
    // For a job that refuses a save whose text ends early at a NUL (an edit
    // not told to drop what follows it): Open reads no further than the
    // piece that holds the NUL, so a file of gigabytes of zeros costs what
    // its first bytes cost. DroppedAfterNul tells the offset and count a
    // whole read tells; a document that stopped there is not to be saved
    // (Save throws std::logic_error), as what follows the NUL was not read.
    void StopAtNulOnOpen() { stopAtNul_ = true; }

    // Writes the whole file anew, keeping what the file is (see
    // ReplaceFile); the original is replaced only when every byte is on
    // disk. The path Open was given writes the file it led to then, or
    // nothing when the name now leads elsewhere; any other path is an
    // output file found now. Throws NoLevelError without a level,
    // FileError when writing fails, ChangedUnderneathError when
    // options.unchanged says no. Returns the path of the backup kept of
    // the replaced file, empty when none was.
    std::string Save(const std::filesystem::path& path, const ReplaceOptions& options = {});
    // Save to a file found by LocateOutput.
    std::string SaveTo(const FileLocation& target, const ReplaceOptions& options = {});
    // The file Open read, and since a save the file that holds it.
    const FileLocation& Origin() const { return origin_; }
    // The file behind the opened name no longer holds, byte for byte, what
    // was last read or written there: changed, replaced or gone. False
    // before a file was opened.
    bool ChangedOnDisk() const;
    // What the opened name (no link followed) holds now, seen when the user
    // is asked about a change, so that what they agreed to overwrite is
    // exactly what was there then.
    struct FileOnDisk {
        bool exists = false;  // false: nothing there, a save creates it
        bool regular = false; // false: something a save refuses
        FileIdentity id;
        std::string digest; // of its bytes
        bool operator==(const FileOnDisk&) const = default;
    };
    FileOnDisk SeeFileOnDisk() const;
    // After the user agreed to overwrite a changed file: the file seen
    // becomes the one Save writes, or a new file there when it was gone;
    // ChangedOnDisk and SameAsLastKnown then compare with what was seen.
    // Throws FileError when something other than a regular file was there.
    void TakeFile(const FileOnDisk& seen);
    // TakeFile of what is there now.
    void TakeCurrentFile() { TakeFile(SeeFileOnDisk()); }
    // The open file holds what was last read or written.
    bool SameAsLastKnown(const platform::File& file) const;
    // The bytes Save writes, handed over in pieces of about chunkSize (a long
    // run of lines as read, when only the lines are kept, in one piece).
    void Compose(const std::function<void(std::string_view)>& sink,
                 std::size_t chunkSize = 1 << 20) const;
    // Tests, fuzzing and benchmarks only: Compose into one string.
    std::string ComposeAll() const;

    const std::string& SaveName() const { return saveName_; }
    // A name that TakeTypedText refuses throws std::invalid_argument and
    // the old name stays.
    void SetSaveName(std::string name);
    // Trims the save name as leaving its box does.
    void TrimSaveName();
    // Commits a typed save name as leaving its box does: checked as
    // SetSaveName checks it, stored trimmed; true when it differs from the
    // old one (SaveNameChangedLine tells of it).
    bool CommitSaveName(std::string_view typed);

    // Chooser index of the level, -1 when none.
    int LevelIndex() const { return levelIndex_; }
    void SetLevelIndex(int index);
    const std::string& LevelCodeAsRead() const { return levelCodeAsRead_; }

    const std::array<std::string, 5>& HeaderLines() const { return headerLines_; }

    // Set when the file read holds a NUL that ended its text early.
    const std::optional<BytesAfterNul>& DroppedAfterNul() const { return droppedAfterNul_; }
    // After a save the file no longer holds those bytes.
    void ForgetDroppedBytes() { droppedAfterNul_.reset(); }

    // Opened for EntryAccess::Lines: every byte after the prefix as read, and
    // the entry lines among them (a NUL in them and what follows included),
    // for jobs that compare saves byte by byte before looking at entries.
    std::string_view BodyAsRead() const { return lines_.Source(); }
    std::string_view EntryLinesAsRead() const { return lines_.Text(); }

    // Empty when opened for EntryAccess::Lines.
    EntryTree& Tree() { return tree_; }
    const EntryTree& Tree() const { return tree_; }

    // For each name the first entry whose Name it is, byte for byte, or
    // kNoNode (always for an empty name); all names in one pass.
    std::vector<NodeId> FindEntries(const std::vector<std::string_view>& names);
    // Entry k, found by FindEntries (any entry when the tree is built).
    std::string_view EntryName(NodeId k) const;
    std::string_view EntryValue(NodeId k) const;
    // The name of the table entry k lies in; false when it lies in none.
    bool EntryTable(NodeId k, std::string_view& table) const;
    EntryKind EntryKindOf(NodeId k) const;
    // The number of entries.
    std::size_t EntryCount() const;

    // Commits a typed value to node k: the stored value is trimmed; true when
    // it differs from the old one (ValueChangedLine tells of it).
    // A typed text that TakeTypedText refuses throws std::invalid_argument
    // and the old value stays: written out, it would become lines of its own.
    bool CommitValue(NodeId k, std::string_view typed);

private:
    // At least the size Compose writes, without composing.
    std::uint64_t ComposedSizeBound() const;
    std::string SaveToTarget(const FileLocation& target, bool toOrigin,
                             const ReplaceOptions& options);
    OpenResult ReadFrom(const ReadSome& read, std::uint64_t size, const std::filesystem::path& path,
                        EntryAccess access);
    // Hands a piece handler runs of whole entry-or-header lines, from the
    // text's start, until it returns false or the text ends.
    using ForEachPiece = std::function<void(const std::function<bool(std::string_view)>&)>;
    OpenResult ReadFound(const ForEachPiece& pieces);
    // The bytes after the prefix, read or mapped whole: the header and the entries.
    // unread: the bytes of the file past those of body, left unread after a NUL.
    OpenResult TakeBody(ByteBuffer body, EntryAccess access, std::uint64_t unread = 0);
    OpenResult ReadMapped(const platform::File& file, std::uint64_t size,
                          const std::filesystem::path& path, EntryAccess access);

    FileLocation origin_;
    std::string writtenDigest_; // of the last save to origin_, empty before one
    std::string saveName_;
    std::string levelCodeAsRead_;
    int levelIndex_ = -1;
    std::array<std::string, 5> headerLines_;
    EntryAccess access_ = EntryAccess::Tree;
    EntryTree tree_;
    std::optional<BytesAfterNul> droppedAfterNul_;
    EntryLines lines_;
    std::vector<std::string> namesToFind_;
    std::function<void(const EntryLineView&)> visit_;
    std::function<void(std::string_view)> visitRuns_;
    bool mapOnOpen_ = false;
    bool stopAtNul_ = false;
    bool stoppedAtNul_ = false; // the open left bytes after a NUL unread
    bool mapped_ = false;       // lines_ views the file's mapped bytes
};

} // namespace velmoria
