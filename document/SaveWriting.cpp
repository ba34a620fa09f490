// The bytes a SaveDocument writes, and the save that puts them on disk.

#include "document/ByteHash.h"
#include "document/LevelTable.h"
#include "document/SaveDocument.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace velmoria {
namespace {

constexpr std::uint64_t kPrefixSize = kSavePrefixSize;

} // namespace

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
