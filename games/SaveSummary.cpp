#include "games/SaveSummary.h"

#include <algorithm>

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

std::optional<SaveSummary> SummaryOfBytes(std::string_view bytes, std::size_t pieceSize) {
    if (bytes.size() < 8 || bytes.size() > kLargestListedSave ||
        std::any_of(bytes.begin(), bytes.begin() + 8, [](char c) { return c != 0; })) {
        return std::nullopt;
    }
    SaveHeaderScanner scanner;
    pieceSize = std::max<std::size_t>(pieceSize, 1);
    for (std::size_t at = 8; at < bytes.size() && scanner.Feed(bytes.substr(at, pieceSize));
         at += pieceSize) {
    }
    scanner.Finish();
    if (!scanner.Complete()) {
        return std::nullopt;
    }
    return SaveSummary{scanner.SaveName(), scanner.LevelCode(), {}};
}

} // namespace velmoria::games
