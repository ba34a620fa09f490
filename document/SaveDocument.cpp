#include "document/SaveDocument.h"

#include "document/ByteHash.h"
#include "document/ByteText.h"
#include "document/LevelTable.h"
#include "document/LineCutter.h"
#include "document/TypedText.h"
#include "platform/Folder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <unordered_map>

namespace velmoria {
namespace {

constexpr std::uint64_t kPrefixSize = kSavePrefixSize;

// Up to size bytes, fewer only at the end of the stream.
std::size_t ReadUpTo(const SaveDocument::ReadSome& read, char* into, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const std::size_t n = read(into + got, size - got);
        if (n == 0) {
            break;
        }
        got += n;
    }
    return got;
}

// Reads the rest of a stream that holds size more bytes; with stopAtNul, in
// pieces, up to the end of the one that holds a NUL, stopped then set.
ByteBuffer ReadRest(const SaveDocument::ReadSome& read, std::uint64_t size, bool stopAtNul,
                    bool& stopped) {
    stopped = false;
    // Not zeroed first: every byte is read into at once, and pages never
    // read into are never touched.
    ByteBuffer buffer(static_cast<std::size_t>(size));
    if (!stopAtNul) {
        // Fewer when the file shrank while being read.
        buffer.Shrink(ReadUpTo(read, buffer.data(), buffer.size()));
        return buffer;
    }
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    std::size_t got = 0;
    while (got < buffer.size()) {
        const std::size_t want = std::min(kPiece, buffer.size() - got);
        const std::size_t n = ReadUpTo(read, buffer.data() + got, want);
        stopped = FindByte(buffer.data() + got, n, '\0') != nullptr;
        got += n;
        if (stopped || n < want) {
            break;
        }
    }
    buffer.Shrink(got);
    return buffer;
}

// Hands f the stream's text up to its first NUL in runs of whole lines,
// read through one buffer of a few hundred KiB used again; f returns false
// to stop reading.
template <class F> void ForEachStreamPiece(const SaveDocument::ReadSome& read, F&& f) {
    ByteBuffer buffer(std::size_t{1} << 18);
    std::size_t filled = 0;
    bool atEnd = false;
    for (;;) {
        if (filled == buffer.size()) {
            // A line longer than the buffer.
            ByteBuffer larger(buffer.size() * 2);
            std::memcpy(larger.data(), buffer.data(), filled);
            buffer = std::move(larger);
        }
        const std::size_t n = read(buffer.data() + filled, buffer.size() - filled);
        if (n == 0) {
            atEnd = true;
        } else if (const char* nul = FindByte(buffer.data() + filled, n, '\0')) {
            filled = static_cast<std::size_t>(nul - buffer.data());
            atEnd = true;
        } else {
            filled += n;
        }
        // Whole lines only: up to the last LF, or a CR that no LF follows.
        std::size_t cut = filled;
        if (!atEnd) {
            // rfind, not glibc's memrchr, which Windows has not: lines are
            // short, so the last LF is a few bytes from the end.
            const std::string_view held(buffer.data(), filled);
            if (const std::size_t lf = held.rfind('\n'); lf != std::string_view::npos) {
                cut = lf + 1;
            } else if (const std::size_t cr = held.rfind('\r');
                       cr != std::string_view::npos && cr + 1 < filled) {
                cut = cr + 1;
            } else {
                continue;
            }
        }
        if (!f(std::string_view(buffer.data(), cut)) || atEnd) {
            return;
        }
        std::memmove(buffer.data(), buffer.data() + cut, filled - cut);
        filled -= cut;
    }
}

// The same over bytes already in memory (a mapped file), without copying:
// each run of whole lines is handed over where it lies.
template <class F> void ForEachHeldPiece(std::string_view bytes, F&& f) {
    constexpr std::size_t kPiece = std::size_t{1} << 18;
    std::size_t pos = 0;
    std::size_t stop = 0;
    for (;;) {
        const std::size_t from = stop;
        stop = std::min(bytes.size(), std::max(stop, pos) + kPiece);
        bool atEnd = stop == bytes.size();
        if (const char* nul = FindByte(bytes.data() + from, stop - from, '\0')) {
            stop = static_cast<std::size_t>(nul - bytes.data());
            atEnd = true;
        }
        std::size_t cut = stop;
        if (!atEnd) {
            const std::string_view held = bytes.substr(pos, stop - pos);
            if (const std::size_t lf = held.rfind('\n'); lf != std::string_view::npos) {
                cut = pos + lf + 1;
            } else if (const std::size_t cr = held.rfind('\r');
                       cr != std::string_view::npos && cr + 1 < held.size()) {
                cut = pos + cr + 1;
            } else {
                continue; // a line longer than a piece
            }
        }
        if (!f(bytes.substr(pos, cut - pos)) || atEnd) {
            return;
        }
        pos = cut;
    }
}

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

void SaveDocument::Clear() {
    origin_ = {};
    writtenDigest_.clear();
    saveName_.clear();
    levelCodeAsRead_.clear();
    levelIndex_ = -1;
    for (std::string& line : headerLines_) {
        line.clear();
    }
    tree_.Clear();
    droppedAfterNul_.reset();
    lines_.Clear();
    mapped_ = false;
    stoppedAtNul_ = false;
    access_ = EntryAccess::Tree;
}

OpenResult SaveDocument::Open(const std::filesystem::path& path, EntryAccess access) {
    Clear();
    FileLocation where;
    platform::File file = OpenRegularForReading(path, kMaxSaveSize, &where);
    std::uint64_t size = 0;
    try {
        size = file.Size();
    } catch (const platform::SystemError& error) {
        throw FileError("open", path, error);
    }
    OpenResult result = OpenResult::Refused;
    try {
        if (mapOnOpen_ && access != EntryAccess::Tree && size > kPrefixSize) {
            result = ReadMapped(file, size, path, access);
        } else {
            result = ReadFrom(
                [&file](char* into, std::size_t room) { return file.ReadSome(into, room); }, size,
                path, access);
        }
    } catch (const std::bad_alloc&) {
        // The body or its tree did not fit (in a 32-bit program, one of some
        // gigabytes cannot): the user is told so, and nothing half-read stays.
        Clear();
        throw FileError("open", path, NoMemoryForSaveReason());
    }
    if (result == OpenResult::Accepted) {
        origin_ = std::move(where);
    }
    return result;
}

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

OpenResult SaveDocument::OpenBytes(std::string_view bytes, EntryAccess access) {
    Clear();
    std::size_t at = 0;
    return ReadFrom(
        [&](char* into, std::size_t room) {
            const std::size_t n = std::min(room, bytes.size() - at);
            std::memcpy(into, bytes.data() + at, n);
            at += n;
            return n;
        },
        bytes.size(), std::filesystem::path("memory"), access);
}

OpenResult SaveDocument::OpenStream(const ReadSome& read, std::uint64_t size,
                                    const std::filesystem::path& path, EntryAccess access) {
    Clear();
    return ReadFrom(read, size, path, access);
}

OpenResult SaveDocument::ReadFound(const ForEachPiece& pieces) {
    // The first seven lines are the header, cut as an open of the whole file
    // cuts them; the entry lines follow.
    std::array<std::string, kHeaderLineCount> header;
    std::size_t line = 0;
    lines_.BeginKeeping(namesToFind_);
    pieces([&](std::string_view text) {
        std::size_t pos = 0;
        if (line < kHeaderLineCount) {
            for (std::string_view taken; line < kHeaderLineCount && pos < text.size(); ++line) {
                pos = ReadLine(text, pos, taken);
                header[line] = std::string(taken);
            }
            if (line < kHeaderLineCount) {
                return true;
            }
            // Known before the first entry line, for a visitor.
            saveName_ = header[0];
            levelCodeAsRead_ = header[1];
            levelIndex_ = LevelIndexOfCode(header[1]);
            for (std::size_t i = 0; i < headerLines_.size(); ++i) {
                headerLines_[i] = std::move(header[i + 2]);
            }
        }
        if (visitRuns_) {
            visitRuns_(text.substr(pos));
            return true;
        }
        if (visit_) {
            lines_.Visit(text.substr(pos), visit_);
            return true;
        }
        return lines_.Keep(text.substr(pos));
    });
    lines_.EndKeeping();
    if (line < kHeaderLineCount) {
        lines_.Clear();
        return OpenResult::Refused;
    }
    access_ = EntryAccess::Lines;
    return OpenResult::Accepted;
}

OpenResult SaveDocument::ReadFrom(const ReadSome& read, std::uint64_t size,
                                  const std::filesystem::path& path, EntryAccess access) {
    ByteBuffer body;
    std::uint64_t rest = 0;
    bool stopped = false;
    try {
        char prefix[kPrefixSize];
        if (!IsValidSaveFile(std::string_view(prefix, ReadUpTo(read, prefix, kPrefixSize)))) {
            return OpenResult::Refused;
        }
        if (access == EntryAccess::Found) {
            return ReadFound([&read](const std::function<bool(std::string_view)>& f) {
                ForEachStreamPiece(read, f);
            });
        }
        rest = size > kPrefixSize ? size - kPrefixSize : 0;
        if (rest > static_cast<std::uint64_t>(std::numeric_limits<std::uint32_t>::max())) {
            throw FileError("open", path, "The file is larger than 4 GB");
        }
        body = ReadRest(read, rest, stopAtNul_, stopped);
    } catch (const platform::SystemError& error) {
        throw FileError("read", path, error);
    }
    const std::uint64_t unread = stopped && body.size() < rest ? rest - body.size() : 0;
    const OpenResult result = TakeBody(std::move(body), access, unread);
    stoppedAtNul_ = result == OpenResult::Accepted && unread > 0;
    return result;
}

OpenResult SaveDocument::ReadMapped(const platform::File& file, std::uint64_t size,
                                    const std::filesystem::path& path, EntryAccess access) {
    ByteBuffer body;
    try {
        char prefix[kPrefixSize];
        if (!IsValidSaveFile(std::string_view(prefix, file.ReadAt(prefix, kPrefixSize, 0)))) {
            return OpenResult::Refused;
        }
        if (size - kPrefixSize >
            static_cast<std::uint64_t>(std::numeric_limits<std::uint32_t>::max())) {
            throw FileError("open", path, "The file is larger than 4 GB");
        }
        body = ByteBuffer::MapFile(file, static_cast<std::size_t>(size), kPrefixSize);
    } catch (const platform::SystemError&) {
        // Some files cannot be mapped (on some file systems): they are read.
        return ReadFrom(
            [&file, at = std::uint64_t{0}](char* into, std::size_t room) mutable {
                const std::size_t n = file.ReadAt(into, room, at);
                at += n;
                return n;
            },
            size, path, access);
    }
    if (access == EntryAccess::Found) {
        const std::string_view bytes = body;
        return ReadFound([bytes](const std::function<bool(std::string_view)>& f) {
            ForEachHeldPiece(bytes, f);
        });
    }
    const OpenResult result = TakeBody(std::move(body), access);
    mapped_ = result == OpenResult::Accepted;
    return result;
}

OpenResult SaveDocument::TakeBody(ByteBuffer body, EntryAccess access, std::uint64_t unread) {
    // The header is cut by the rules of ForEachLine without a pass over the
    // whole body for its NUL: each line ends at its first CR, LF or NUL, and
    // Build stops at a later NUL itself.
    const std::string_view bytes = body;
    std::array<std::string_view, kHeaderLineCount> header;
    std::size_t pos = 0;
    for (std::string_view& line : header) {
        if (pos == bytes.size() || bytes[pos] == '\0') {
            return OpenResult::Refused; // fewer than seven lines
        }
        std::size_t length = 0;
        while (pos + length < bytes.size() && bytes[pos + length] != '\r' &&
               bytes[pos + length] != '\n' && bytes[pos + length] != '\0') {
            ++length;
        }
        line = bytes.substr(pos, length);
        pos += length;
        if (pos < bytes.size() && bytes[pos] == '\r') {
            ++pos;
        }
        if (pos < bytes.size() && bytes[pos] == '\n') {
            ++pos;
        }
    }
    saveName_ = std::string(header[0]);
    levelCodeAsRead_ = std::string(header[1]);
    levelIndex_ = LevelIndexOfCode(header[1]);
    for (std::size_t i = 0; i < headerLines_.size(); ++i) {
        headerLines_[i] = std::string(header[i + 2]);
    }
    const std::size_t end = body.size();
    access_ = access;
    std::size_t nulAt = std::string::npos;
    if (access == EntryAccess::Tree) {
        tree_.Build(std::move(body), pos, end);
        nulAt = tree_.NulAt();
    } else {
        lines_.Take(std::move(body), pos, end);
        nulAt = lines_.NulAt();
    }
    if (nulAt != std::string::npos) {
        droppedAfterNul_ = BytesAfterNul{kPrefixSize + nulAt, end - nulAt + unread};
    }
    return OpenResult::Accepted;
}

void SaveDocument::SetSaveName(std::string name) {
    const TypedText taken = TakeTypedText(TypedField::SaveName, name);
    if (!taken.bytes) {
        throw std::invalid_argument("The save name was not changed: " + taken.refusal);
    }
    saveName_ = std::move(name);
}

void SaveDocument::TrimSaveName() {
    saveName_ = std::string(Trim(saveName_));
}

bool SaveDocument::CommitSaveName(std::string_view typed) {
    // What trimming takes off the ends is checked too, as for a value.
    const TypedText taken = TakeTypedText(TypedField::SaveName, typed);
    if (!taken.bytes) {
        throw std::invalid_argument("The save name was not changed: " + taken.refusal);
    }
    const std::string_view trimmed = Trim(typed);
    if (trimmed == saveName_) {
        return false;
    }
    saveName_ = std::string(trimmed);
    return true;
}

void SaveDocument::SetLevelIndex(int index) {
    levelIndex_ = (index >= 0 && index < kLevelCount) ? index : -1;
}

std::vector<NodeId> SaveDocument::FindEntries(const std::vector<std::string_view>& names) {
    if (access_ == EntryAccess::Lines) {
        return lines_.Find(names);
    }
    std::vector<NodeId> found(names.size(), kNoNode);
    std::unordered_map<std::string_view, std::vector<std::size_t>> wanted;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!names[i].empty()) {
            wanted[names[i]].push_back(i);
        }
    }
    std::size_t missing = wanted.size();
    for (NodeId k = tree_.First(); k != kNoNode && missing > 0; k = tree_.Next(k)) {
        const auto it = wanted.find(tree_.Name(k));
        if (it != wanted.end() && found[it->second.front()] == kNoNode) {
            for (const std::size_t i : it->second) {
                found[i] = k;
            }
            --missing;
        }
    }
    return found;
}

std::string_view SaveDocument::EntryName(NodeId k) const {
    return access_ == EntryAccess::Lines ? lines_.Name(k) : tree_.Name(k);
}

std::string_view SaveDocument::EntryValue(NodeId k) const {
    return access_ == EntryAccess::Lines ? lines_.Value(k) : tree_.Value(k);
}

bool SaveDocument::EntryTable(NodeId k, std::string_view& table) const {
    if (access_ == EntryAccess::Lines) {
        return lines_.TableOf(k, table);
    }
    const NodeId parent = tree_.Parent(k);
    if (parent == kNoNode) {
        return false;
    }
    table = tree_.Name(parent);
    return true;
}

EntryKind SaveDocument::EntryKindOf(NodeId k) const {
    return access_ == EntryAccess::Lines ? lines_.Kind(k) : tree_.Kind(k);
}

std::size_t SaveDocument::EntryCount() const {
    return access_ == EntryAccess::Lines ? lines_.Count() : tree_.Count();
}

bool SaveDocument::CommitValue(NodeId k, std::string_view typed) {
    if (access_ == EntryAccess::Tree && k >= tree_.Count()) {
        return false;
    }
    const TypedText taken = TakeTypedText(TypedField::Value, typed);
    if (!taken.bytes) {
        throw std::invalid_argument("The value of \"" + std::string(EntryName(k)) +
                                    "\" was not changed: " + taken.refusal);
    }
    const std::string_view trimmed = Trim(typed);
    const std::string_view old = EntryValue(k);
    if (trimmed == old) {
        return false;
    }
    if (access_ == EntryAccess::Lines) {
        lines_.SetValue(k, std::string(trimmed));
    } else {
        tree_.SetValue(k, std::string(trimmed));
    }
    return true;
}

void SaveDocument::Compose(const std::function<void(std::string_view)>& sink,
                           std::size_t chunkSize) const {
    if (levelIndex_ < 0) {
        throw NoLevelError();
    }
    if (access_ == EntryAccess::Lines) {
        lines_.RequireAllLines();
    }
    // The lines, millions in a big save, are copied into out as into a plain
    // array: out holds `fill` bytes and the rest is room, which keeps the
    // per-line cost to one copy. Fresh pages cost a new process dearly, so
    // out is not zeroed first.
    ByteBuffer out(chunkSize + 4096);
    std::size_t fill = 0;
    auto room = [&](std::size_t bytes) {
        if (bytes > out.size() - fill) {
            ByteBuffer larger(fill + bytes + 4096);
            std::memcpy(larger.data(), out.data(), fill);
            out = std::move(larger);
        }
    };
    auto append = [&](std::string_view piece) {
        room(piece.size());
        std::memcpy(out.data() + fill, piece.data(), piece.size());
        fill += piece.size();
    };
    auto flushFull = [&] {
        if (fill >= chunkSize) {
            sink(std::string_view(out.data(), fill));
            fill = 0;
        }
    };
    append(std::string_view("\0\0\0\0\0\0\0\0", 8));
    append(saveName_.empty() ? kDefaultSaveName : std::string_view(saveName_));
    append("\n");
    append(LevelCodeForIndex(levelIndex_));
    append("\n");
    for (const std::string& line : headerLines_) {
        append(line);
        append("\n");
    }
    if (access_ == EntryAccess::Lines) {
        lines_.Compose([&](std::string_view piece) {
            if (piece.size() >= chunkSize) {
                // A long run of lines as read goes out as it stands.
                if (fill > 0) {
                    sink(std::string_view(out.data(), fill));
                    fill = 0;
                }
                sink(piece);
                return;
            }
            append(piece);
            flushFull();
        });
    }
    std::string edited;
    for (NodeId k = tree_.First(); k != kNoNode; k = tree_.Next(k)) {
        std::string_view line = tree_.RawLine(k);
        if (tree_.IsEdited(k)) {
            edited.clear();
            tree_.AppendComposedLine(k, edited);
            line = edited;
        }
        room(line.size() + 1);
        std::memcpy(out.data() + fill, line.data(), line.size());
        fill += line.size();
        out.data()[fill++] = '\n';
        flushFull();
    }
    if (fill > 0) {
        sink(std::string_view(out.data(), fill));
    }
}

std::string SaveDocument::ComposeAll() const {
    std::string all;
    Compose([&all](std::string_view chunk) { all += chunk; });
    return all;
}

std::string SaveDocument::Save(const std::filesystem::path& path, const ReplaceOptions& options) {
    if (levelIndex_ < 0) {
        throw NoLevelError();
    }
    const bool toOrigin = !origin_.folder.empty() && path == origin_.given;
    return SaveToTarget(toOrigin ? origin_ : LocateOutput(path), toOrigin, options);
}

std::string SaveDocument::SaveTo(const FileLocation& target, const ReplaceOptions& options) {
    if (levelIndex_ < 0) {
        throw NoLevelError();
    }
    return SaveToTarget(target, false, options);
}

std::uint64_t SaveDocument::ComposedSizeBound() const {
    // The prefix and header as written, then each entry line as read plus
    // its LF (no more than the line and its break as read, and one more for
    // a last line without one), and for an edited line its name and "|"
    // (within the line as read) and the new value.
    std::uint64_t bound = kPrefixSize + std::max(saveName_.size(), kDefaultSaveName.size()) + 1 +
                          LevelCodeForIndex(levelIndex_).size() + 1;
    for (const std::string& line : headerLines_) {
        bound += line.size() + 1;
    }
    if (access_ == EntryAccess::Lines) {
        return bound + lines_.Source().size() + 1 + lines_.EditedValueBytes();
    }
    bound += tree_.Source().size() + 1;
    for (const auto& [k, value] : tree_.EditedValues()) {
        bound += value.size() + 1;
    }
    return bound;
}

std::string SaveDocument::SaveToTarget(const FileLocation& target, bool toOrigin,
                                       const ReplaceOptions& options) {
    if (stoppedAtNul_) {
        throw std::logic_error("a save opened to be refused for its NUL is not written");
    }
    // A save too large to be opened again is refused before a byte is
    // written. Counting costs a pass of its own, so it is made only when a
    // cheap bound allows such a size.
    if (ComposedSizeBound() >= options.maxSize) {
        std::uint64_t size = 0;
        Compose([&](std::string_view chunk) { size += chunk.size(); });
        if (size >= options.maxSize) {
            throw FileError("write", target.given,
                            "The save would be " + std::to_string(size) +
                                " bytes, and a save must be smaller than " +
                                std::to_string(options.maxSize) + "; nothing was written");
        }
    }
    if (mapped_) {
        // A rewrite in place would change the mapped bytes while they are written.
        lines_.CopyBuffer();
        mapped_ = false;
    }
    ReplaceOptions replace = options;
    if (options.refuseChangedOnDisk && toOrigin) {
        replace.unchanged = [this](const platform::File& file) { return SameAsLastKnown(file); };
    }
    ContentDigest digest;
    const ReplaceResult result = ReplaceFile(
        target,
        [&](const ChunkSink& sink) {
            digest.Reset(); // the writer may compose more than once
            Compose([&](std::string_view chunk) {
                if (toOrigin) {
                    digest.Add(chunk);
                }
                sink(chunk);
            });
        },
        replace);
    if (toOrigin) {
        origin_.exists = true;
        origin_.id = result.id;
        writtenDigest_ = digest.Result();
    }
    return result.backup;
}

} // namespace velmoria
