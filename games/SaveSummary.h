#pragma once
// What a list of saves shows of each file, read from its first lines only:
// a folder of large saves is listed without reading any of them whole, and
// no file costs more than the first kMaxHeaderBytes of its text.

#include "platform/File.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmoria::games {

struct SaveSummary {
    std::string saveName;        // header line 0, as its bytes
    std::string levelCode;       // header line 1, as its bytes
    platform::FileTime modified; // last written, any time a file system holds
};

// Cuts a save's body into its seven header lines by the rules an open
// cuts them by (CR LF, CR and LF each end a line, the first NUL ends the
// text), from pieces of any size, keeping only the first two lines.
class SaveHeaderScanner {
public:
    // Takes the next piece of the body; false once nothing more is needed.
    bool Feed(std::string_view piece);
    // The body has ended.
    void Finish();
    // At least the seven header lines were found: the body passes the test.
    bool Complete() const { return lines_ >= kLinesNeeded; }
    const std::string& SaveName() const { return name_; }
    const std::string& LevelCode() const { return code_; }

private:
    static constexpr int kLinesNeeded = 7;
    void EndLine();

    std::string name_;
    std::string code_;
    int lines_ = 0;
    bool lineStarted_ = false;
    bool afterCr_ = false;
    bool done_ = false;
};

// Saves this size or larger are refused by an open, so they are not listed.
inline constexpr std::uintmax_t kLargestListedSave = (std::uintmax_t{1} << 32) - 1;

// The most of a file's text (after its prefix) read for its summary. The
// game writes a header of a few short lines; a file whose seven header
// lines do not end within this (one line of hundreds of megabytes, say) is
// not listed, rather than read whole and held in memory for its name. The
// same bound as the launchers' settings files the finder reads.
inline constexpr std::size_t kMaxHeaderBytes = std::size_t{4} << 20;

// The summary of a file that passes the save-file test (a regular file of
// at least eight bytes, all zero, then at least seven lines, ended within
// kMaxHeaderBytes); nullopt for any other file and for one that cannot be
// read. Never blocks on a FIFO, and leaves the file open to the game.
std::optional<SaveSummary> ReadSaveSummary(const std::filesystem::path& file);

// The test run on a file of this size whose bytes readSome hands over in
// order: it fills up to the size asked for and returns how many, 0 at the
// end, -1 on an error. ReadSaveSummary opens the file and adds its time.
using ReadSome = std::function<long long(char* into, std::size_t size)>;
std::optional<SaveSummary> SummaryFromReader(std::uintmax_t size, const ReadSome& readSome);

// Tests only: the same test for a file's bytes, handed over in pieces.
std::optional<SaveSummary> SummaryOfBytes(std::string_view bytes, std::size_t pieceSize);

} // namespace velmoria::games
