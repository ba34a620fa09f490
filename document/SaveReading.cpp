// How a save is read into a SaveDocument: from a file, read or mapped, from
// a stream or from memory, whole, as lines, or only the entries looked for.

#include "document/LevelTable.h"
#include "document/LineCutter.h"
#include "document/SaveDocument.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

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

} // namespace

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

} // namespace velmoria
