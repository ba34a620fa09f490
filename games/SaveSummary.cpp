#include "games/SaveSummary.h"

#include "platform/SystemError.h"

#include <algorithm>
#include <array>

namespace velmoria::games {

void SaveHeaderScanner::EndLine() {
    ++lines_;
    lineStarted_ = false;
    if (lines_ >= kLinesNeeded) {
        done_ = true;
    }
}

bool SaveHeaderScanner::Feed(std::string_view piece) {
    for (std::size_t i = 0; i < piece.size() && !done_; ++i) {
        const char c = piece[i];
        if (afterCr_) {
            afterCr_ = false;
            if (c == '\n') {
                continue; // the LF of a CR LF, which may come in the next piece
            }
        }
        if (c == '\0') {
            // A line cut short by the NUL still counts, an empty one does not.
            if (lineStarted_) {
                EndLine();
            }
            done_ = true;
            break;
        }
        if (c == '\r' || c == '\n') {
            EndLine();
            afterCr_ = c == '\r';
            continue;
        }
        lineStarted_ = true;
        if (lines_ == 0) {
            name_ += c;
        } else if (lines_ == 1) {
            code_ += c;
        }
    }
    return !done_;
}

void SaveHeaderScanner::Finish() {
    if (!done_ && lineStarted_) {
        EndLine();
    }
    done_ = true;
}

namespace {

// Up to size bytes; fewer only at the end. -1 on an error.
long long ReadFully(const ReadSome& readSome, char* into, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const long long n = readSome(into + got, size - got);
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(got);
}

} // namespace

std::optional<SaveSummary> SummaryFromReader(std::uintmax_t size, const ReadSome& readSome) {
    if (size < 8 || size > kLargestListedSave) {
        return std::nullopt;
    }
    std::array<char, 1 << 16> buffer;
    if (ReadFully(readSome, buffer.data(), 8) != 8 ||
        std::any_of(buffer.begin(), buffer.begin() + 8, [](char c) { return c != 0; })) {
        return std::nullopt;
    }
    SaveHeaderScanner scanner;
    // Each piece as it comes: the scanner takes pieces of any size. Never
    // more than kMaxHeaderBytes, whatever the file holds.
    std::size_t read = 0;
    bool ended = false;
    while (read < kMaxHeaderBytes) {
        const std::size_t want = std::min(buffer.size(), kMaxHeaderBytes - read);
        const long long n = readSome(buffer.data(), want);
        if (n < 0) {
            return std::nullopt;
        }
        read += static_cast<std::size_t>(n);
        if (n == 0) {
            ended = true;
            break;
        }
        if (!scanner.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
            break;
        }
    }
    if (ended || read < kMaxHeaderBytes || size - 8 <= kMaxHeaderBytes) {
        // A seventh line the file's end cuts off still counts; one the bound
        // cuts off may go on.
        scanner.Finish();
    }
    if (!scanner.Complete()) {
        return std::nullopt;
    }
    return SaveSummary{scanner.SaveName(), scanner.LevelCode(), {}};
}

std::optional<SaveSummary> ReadSaveSummary(const std::filesystem::path& path) {
    try {
        // Never waits on a FIFO; on Windows shared for writing and deleting,
        // so a list of saves never stands in the way of the game writing.
        platform::File file = platform::OpenForReading(path);
        const platform::FileStatus status = file.Status();
        std::optional<SaveSummary> summary =
            SummaryFromReader(status.size, [&file](char* into, std::size_t size) {
                return static_cast<long long>(file.ReadSome(into, size));
            });
        if (summary) {
            summary->modified = status.modified;
        }
        return summary;
    } catch (const platform::SystemError&) {
        return std::nullopt;
    }
}

std::optional<SaveSummary> SummaryOfBytes(std::string_view bytes, std::size_t pieceSize) {
    pieceSize = std::max<std::size_t>(pieceSize, 1);
    std::size_t at = 0;
    return SummaryFromReader(bytes.size(), [&](char* into, std::size_t size) {
        const std::string_view piece = bytes.substr(at, std::min(size, pieceSize));
        std::copy(piece.begin(), piece.end(), into);
        at += piece.size();
        return static_cast<long long>(piece.size());
    });
}

} // namespace velmoria::games
