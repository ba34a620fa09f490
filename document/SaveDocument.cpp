#include "document/SaveDocument.h"

#include "document/ByteText.h"
#include "document/LevelTable.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <unordered_map>

namespace velmoria {
namespace {

std::string PathBytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Reads from the stream's position to its end.
ByteBuffer ReadRest(QIODevice& stream, const QString& path) {
    const qint64 size = stream.size() - stream.pos();
    if (size > static_cast<qint64>(std::numeric_limits<std::uint32_t>::max())) {
        throw FileError(FileErrorText("open", PathBytes(path), "The file is larger than 4 GB"));
    }
    // Not zeroed first: every byte is read into at once.
    ByteBuffer buffer(static_cast<std::size_t>(size > 0 ? size : 0));
    std::size_t got = 0;
    while (got < buffer.size()) {
        const qint64 n = stream.read(buffer.data() + got, static_cast<qint64>(buffer.size() - got));
        if (n < 0) {
            throw FileError(
                FileErrorText("read", PathBytes(path), stream.errorString().toStdString()));
        }
        if (n == 0) {
            break; // the file shrank while being read
        }
        got += static_cast<std::size_t>(n);
    }
    buffer.Shrink(got);
    return buffer;
}

} // namespace

void SaveDocument::Clear() {
    saveName_.clear();
    levelCodeAsRead_.clear();
    levelIndex_ = -1;
    for (std::string& line : headerLines_) {
        line.clear();
    }
    tree_.Clear();
    lines_.Clear();
    access_ = EntryAccess::Tree;
}

OpenResult SaveDocument::Open(const QString& path, EntryAccess access) {
    Clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileError(FileErrorText("open", PathBytes(path), file.errorString().toStdString()));
    }
    return ReadFrom(file, path, access);
}

OpenResult SaveDocument::OpenBytes(std::string_view bytes, EntryAccess access) {
    Clear();
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer device(&data);
    device.open(QIODevice::ReadOnly);
    return ReadFrom(device, QStringLiteral("memory"), access);
}

OpenResult SaveDocument::ReadFrom(QIODevice& stream, const QString& path, EntryAccess access) {
    if (!IsValidSaveFile(stream)) {
        return OpenResult::Refused;
    }
    ByteBuffer body = ReadRest(stream, path);
    stream.close();

    // The header is cut by the rules of ForEachLine without a pass over the
    // whole body for its NUL: c_str() ends in one, so strcspn stops at the
    // first CR, LF or NUL, and Build stops at a later NUL itself.
    const char* const bytes = body.c_str();
    std::array<std::string_view, kHeaderLineCount> header;
    std::size_t pos = 0;
    for (std::string_view& line : header) {
        if (bytes[pos] == '\0') {
            return OpenResult::Refused; // fewer than seven lines
        }
        const std::size_t length = std::strcspn(bytes + pos, "\r\n");
        line = std::string_view(bytes + pos, length);
        pos += length;
        if (bytes[pos] == '\r') {
            ++pos;
        }
        if (bytes[pos] == '\n') {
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
    if (access == EntryAccess::Tree) {
        tree_.Build(std::move(body), pos, end);
    } else {
        lines_.Take(std::move(body), pos, end);
    }
    return OpenResult::Accepted;
}

namespace {

bool BreaksLine(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

} // namespace

void SaveDocument::SetSaveName(std::string name) {
    if (BreaksLine(name)) {
        throw std::invalid_argument("The save name cannot hold a line break or a NUL byte");
    }
    saveName_ = std::move(name);
}

void SaveDocument::TrimSaveName() {
    saveName_ = std::string(Trim(saveName_));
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

std::size_t SaveDocument::EntryCount() const {
    return access_ == EntryAccess::Lines ? lines_.Count() : tree_.Count();
}

std::optional<std::string> SaveDocument::CommitValue(NodeId k, std::string_view typed) {
    if (access_ == EntryAccess::Tree && k >= tree_.Count()) {
        return std::nullopt;
    }
    const std::string_view trimmed = Trim(typed);
    const std::string_view old = EntryValue(k);
    if (trimmed == old) {
        return std::nullopt;
    }
    if (BreaksLine(trimmed)) {
        throw std::invalid_argument("The value of \"" + std::string(EntryName(k)) +
                                    "\" cannot hold a line break or a NUL byte");
    }
    std::string log = "Changed: ";
    log += EntryName(k);
    log += " from: ";
    log += old;
    log += " to: ";
    log += typed;
    if (access_ == EntryAccess::Lines) {
        lines_.SetValue(k, std::string(trimmed));
    } else {
        tree_.SetValue(k, std::string(trimmed));
    }
    return log;
}

void SaveDocument::Compose(const std::function<void(std::string_view)>& sink,
                           std::size_t chunkSize) const {
    if (levelIndex_ < 0) {
        throw NoLevelError();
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

void SaveDocument::Save(const QString& path) const {
    if (levelIndex_ < 0) {
        throw NoLevelError();
    }
    const std::string where = PathBytes(path);
    QSaveFile file(path);
    // Unbuffered, so every count below is what reached the file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        throw FileError(FileErrorText("create", where, file.errorString().toStdString()));
    }
    qint64 total = 0;
    auto fail = [&](const QString& reason) {
        file.cancelWriting();
        const std::string why =
            reason.isEmpty() ? std::string("The disk may be full") : reason.toStdString();
        throw FileError(FileErrorText("write", where, why));
    };
    Compose([&](std::string_view chunk) {
        std::size_t done = 0;
        while (done < chunk.size()) {
            const qint64 n =
                file.write(chunk.data() + done, static_cast<qint64>(chunk.size() - done));
            if (n <= 0 || static_cast<std::size_t>(n) != chunk.size() - done) {
                // A short count is a failure even when no error is set.
                fail(file.error() == QFileDevice::NoError ? QString() : file.errorString());
            }
            done += static_cast<std::size_t>(n);
        }
        total += static_cast<qint64>(chunk.size());
    });
    if (file.size() != total) {
        fail(QString());
    }
    if (!file.commit()) {
        throw FileError(FileErrorText("write", where, file.errorString().toStdString()));
    }
}

} // namespace velmoria
