#include "cli/CommandSupport.h"
#include "cli/FdOutput.h"
#include "cli/TextEscapes.h"
#include "document/LevelTable.h"
#include "document/LineCutter.h"

#include <cstring>

namespace velmoria::cli {
namespace {

std::string Plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

bool IsBreak(char c) {
    return c == '\r' || c == '\n';
}

// What check reports of a file, taken from its bytes piece by piece as they
// are read: the prefix, the lines of the text before its first NUL (counted,
// not visited), the second of them (the level code) and where the NUL is.
class SaveTally {
public:
    void Add(std::string_view piece) {
        for (; prefixSize_ < 8 && !piece.empty(); piece.remove_prefix(1)) {
            prefix_[prefixSize_++] = piece.front();
        }
        bodySize_ += piece.size();
        if (ended_ || piece.empty()) {
            return;
        }
        // Counted up to a NUL, which the same pass finds.
        std::size_t nulAt = std::string_view::npos;
        const std::size_t lines = CountLines(piece, nulAt);
        if (nulAt != std::string_view::npos) {
            piece = piece.substr(0, nulAt);
            ended_ = true;
        }
        if (piece.empty()) {
            return;
        }
        // Breaks of this piece; the LF of a CR LF cut between two pieces
        // was counted with its CR.
        breaks_ += lines - (IsBreak(piece.back()) ? 0 : 1);
        if (last_ == '\r' && piece.front() == '\n') {
            --breaks_;
        }
        last_ = piece.back();
        textSize_ += piece.size();
        if (!levelKnown_) {
            head_.append(piece);
            FindLevelCode(false);
        }
    }

    // After the last piece.
    void Finish() {
        if (!levelKnown_) {
            FindLevelCode(true);
        }
    }

    std::size_t FileSize() const { return prefixSize_ + bodySize_; }
    bool PrefixWordIsZero(std::size_t word) const {
        return std::memcmp(prefix_ + 4 * word, "\0\0\0\0", 4) == 0;
    }
    std::size_t Lines() const { return breaks_ + (textSize_ > 0 && !IsBreak(last_) ? 1 : 0); }
    std::string_view LevelCode() const { return levelCode_; }
    // Offset in the body of the NUL that ends the text, and the bytes from it on.
    bool EndedByNul() const { return ended_; }
    std::size_t TextSize() const { return textSize_; }
    std::size_t DroppedBytes() const { return bodySize_ - textSize_; }

private:
    // The second line, once the text read so far settles it: its end is seen,
    // and the first line's break is not a CR that an LF yet to come may join.
    void FindLevelCode(bool atEnd) {
        std::string_view line;
        const std::string_view head(head_);
        const std::size_t firstEnd = FindLineEnd(head, 0);
        if (!atEnd && (firstEnd + 1 >= head.size())) {
            return;
        }
        const std::size_t second = ReadLine(head, 0, line);
        if (!atEnd && second == head.size()) {
            return;
        }
        if (second < head.size()) {
            const std::size_t secondEnd = FindLineEnd(head, second);
            if (!atEnd && secondEnd == head.size()) {
                return;
            }
            levelCode_ = std::string(head.substr(second, secondEnd - second));
        }
        levelKnown_ = true;
        head_.clear();
        head_.shrink_to_fit();
    }

    char prefix_[8] = {};
    std::size_t prefixSize_ = 0;
    std::size_t bodySize_ = 0;
    std::size_t textSize_ = 0;
    std::size_t breaks_ = 0;
    char last_ = '\0';
    bool ended_ = false;
    std::string head_;
    bool levelKnown_ = false;
    std::string levelCode_;
};

} // namespace

// Tells why a file is refused, by the same rules as opening it, and what
// opening it would quietly pass over.
int RunCheck(CommandContext& ctx) {
    const std::string& path = ctx.args.operands[0];
    const std::string shown = ShownPath(path);
    SaveTally tally;
    ReadInputPieces(
        path, [&tally](std::string_view piece) { tally.Add(piece); }, ChosenScanReading());
    tally.Finish();
    auto refuse = [&](const std::string& why) {
        throw CommandFailure(shown + ": " + std::string(kRefusedMessage) + ": " + why);
    };
    if (tally.FileSize() < 8) {
        refuse("shorter than the 8-byte prefix (" + Plural(tally.FileSize(), "byte", "bytes") +
               ")");
    }
    for (std::size_t word = 0; word < 2; ++word) {
        if (!tally.PrefixWordIsZero(word)) {
            refuse(std::string(word == 0 ? "the first" : "the second") +
                   " prefix word is not zero");
        }
    }
    const std::size_t lines = tally.Lines();
    if (lines < kHeaderLineCount) {
        refuse("fewer than seven lines (" + Plural(lines, "line", "lines") + ")");
    }

    std::ostream& out = ctx.out;
    out << Utf8Piece{shown} << ": a valid saved game, "
        << Plural(lines - kHeaderLineCount, "entry", "entries") << '\n';
    if (LevelIndexOfCode(tally.LevelCode()) < 0) {
        out << Utf8Piece{shown} << ": unknown level code " << QuotedText(tally.LevelCode())
            << "; the editor asks for a level before saving\n";
    }
    if (tally.EndedByNul()) {
        out << Utf8Piece{shown} << ": a NUL byte at offset " << 8 + tally.TextSize()
            << " ends the text; the " << Plural(tally.DroppedBytes(), "byte", "bytes")
            << " from it on are not read, and saving leaves them out\n";
    }
    return kExitOk;
}

} // namespace velmoria::cli
