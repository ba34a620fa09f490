// The finder's header reading against the editor's open, which is the
// definition of a save: both must accept the same files and read the same
// name and level, however the bytes arrive.

#include "games/SaveSummary.h"

#include "document/SaveDocument.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileTimes.h"
#include "tests/support/Files.h"
#include "tests/support/SaveBuilder.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmoria::games {
namespace {

using namespace velmoria::testing;

// One input for both readers; its name goes into SCOPED_TRACE so a failure says which input it
// was.
struct Sample {
    std::string name;
    std::string bytes;
};

// Gathers every .sav in the bad-input folder, the sample save, and hand-built headers at the edges
// of line splitting: mixed breaks, NUL bytes, an unbroken last line, empty lines, a 200000-byte
// name and a late nonzero prefix byte. Which of them are accepted is left to the open.
std::vector<Sample> Samples() {
    std::vector<Sample> samples;
    for (const auto& entry : std::filesystem::directory_iterator(VELMORIA_BADINPUT_DIR)) {
        if (entry.path().extension() == ".sav") {
            samples.push_back({entry.path().filename().string(), ReadFile(entry.path().string())});
        }
    }
    samples.push_back({"sample.sav", ReadFile(SAMPLE_SAVE)});
    // Whether "\n\r" is one break or two changes how many lines this has; the test only needs both
    // readers to decide alike.
    const std::string body7 = "name\r\nCABH\rh2\nh3\n\rh5\r\n";
    samples.push_back({"CR LF, CR, LF and LF CR in the header", Prefix() + body7});
    samples.push_back({"six lines and a CR LF", Prefix() + "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n"});
    samples.push_back({"seventh line cut by a NUL",
                       Prefix() + "a\nb\nc\nd\ne\nf\ng" + std::string(1, '\0') + "rest\n"});
    samples.push_back({"NUL right after the sixth break",
                       Prefix() + "a\nb\nc\nd\ne\nf\n" + std::string(1, '\0') + "g\n"});
    samples.push_back({"seventh line without a break", Prefix() + "a\nb\nc\nd\ne\nf\ng"});
    samples.push_back({"empty name and level", Prefix() + "\n\n\n\n\n\n\n"});
    samples.push_back({"a long name", SaveBytes(Header(std::string(200000, 'n'), "casa"))});
    samples.push_back(
        {"a prefix byte set late", std::string(7, '\0') + "\x01" + "a\nb\nc\nd\ne\nf\ng\n"});
    return samples;
}

// The editor's open decides acceptance for each sample. The summary is then read three ways: from
// the bytes in several piece sizes, from a file, and again from that file after its time is set.
// Each read must accept exactly when the open did and give the same name and level.
TEST(SaveSummary, AcceptsAndReadsWhatAnOpenDoes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Sample& s : Samples()) {
        SCOPED_TRACE(s.name);
        SaveDocument doc;
        const bool accepted = doc.OpenBytes(s.bytes) == OpenResult::Accepted;
        // Piece sizes that cut a CR LF, a line and the prefix's end in two.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3},
                                        std::size_t{5}, std::size_t{1} << 16}) {
            SCOPED_TRACE(piece);
            // With a piece of 65536, most samples arrive in one piece, but the 200000-byte name
            // still spans four: 65536 * 3 = 196608 is not enough.
            const std::optional<SaveSummary> summary = SummaryOfBytes(s.bytes, piece);
            // ASSERT ends the whole test on the first disagreement, since the checks below
            // dereference summary.
            ASSERT_EQ(summary.has_value(), accepted);
            if (accepted) {
                EXPECT_EQ(summary->saveName, doc.SaveName());
                EXPECT_EQ(summary->levelCode, doc.LevelCodeAsRead());
            }
        }
        // One path is rewritten for every sample, so nothing from an earlier sample is left to
        // read.
        const std::filesystem::path file = dir.filePath("file.sav").toStdString();
        ASSERT_TRUE(WriteFile(file.string(), s.bytes));
        const std::optional<SaveSummary> fromFile = ReadSaveSummary(file);
        ASSERT_EQ(fromFile.has_value(), accepted);
        if (accepted) {
            EXPECT_EQ(fromFile->saveName, doc.SaveName());
            EXPECT_EQ(fromFile->levelCode, doc.LevelCodeAsRead());
        }
        // The time to the nanosecond, so saves made in one second still sort.
        const timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        if (accepted) {
            // Re-read after the time change; the dereference relies on accepted, already matched
            // to has_value above.
            EXPECT_EQ(ReadSaveSummary(file)->modified, (platform::FileTime{1700000000, 123456789}));
        }
    }
}

// A FIFO, a directory and a missing path must each give no summary.
TEST(SaveSummary, RefusesWhatIsNoRegularFileWithoutWaiting) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string fifo = dir.filePath("pipe.sav").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Under POSIX, opening a FIFO for reading waits for a writer unless it is opened non-blocking,
    // so a plain open would hang the test.
    EXPECT_FALSE(ReadSaveSummary(fifo)); // a blocking open would hang here
    EXPECT_FALSE(ReadSaveSummary(dir.path().toStdString()));
    EXPECT_FALSE(ReadSaveSummary(dir.filePath("missing.sav").toStdString()));
}

// A file of size bytes that is head and then fill to its end, handed over
// without being held: a file of gigabytes costs nothing to make.
struct MadeFile {
    const char* name;
    std::string head;
    char fill;
    std::uint64_t size;
    // Whether a summary is expected; nameSize and the level are checked only then.
    bool listed;
    std::size_t nameSize; // of a listed one
};

TEST(SaveSummary, ReadsNoMoreThanTheBoundOfAnyFile) {
    // 4294967295 bytes, the largest size that fits 32 bits.
    constexpr std::uint64_t kLargest = (std::uint64_t{1} << 32) - 1;
    const std::string tail = "\nb\nc\nd\ne\nf\ng"; // six more lines, the last unbroken
    // tail is 12 bytes, so a name line of atBound bytes plus tail fills kMaxHeaderBytes exactly;
    // with the 8-byte prefix, a file of 8 + kMaxHeaderBytes ends right after "g".
    const std::size_t atBound = kMaxHeaderBytes - tail.size();
    // The last four cases straddle the bound: the seventh line ending at the bound with the file
    // is listed, and one 'g' more is not. A final break that is the bound's last byte is listed,
    // and one byte later it is not.
    const std::vector<MadeFile> files = {
        {"one line of 300 MB and no break", Prefix() + "x", 'x', 300u << 20, false, 0},
        {"a hole of 4 GiB after the prefix", Prefix(), '\0', kLargest, false, 0},
        {"a short header, then gigabytes of text", SaveBytes(Header("Quick", "CABH")) + "entry|",
         'v', kLargest, true, 5},
        {"a short header, then a hole", SaveBytes(Header("Quick", "CABH")), '\0', kLargest, true,
         5},
        {"the header ends at the bound and so does the file",
         Prefix() + std::string(atBound, 'n') + tail, 'g', 8 + kMaxHeaderBytes, true, atBound},
        {"the seventh line goes on one byte past the bound",
         Prefix() + std::string(atBound, 'n') + tail, 'g', 8 + kMaxHeaderBytes + 1, false, 0},
        {"the header's last break is the bound's last byte, the file goes on",
         Prefix() + std::string(atBound - 1, 'n') + tail + "\n", 'e', kLargest, true, atBound - 1},
        {"the header's last break is one byte past the bound",
         Prefix() + std::string(atBound, 'n') + tail + "\n", 'e', kLargest, false, 0},
    };
    for (const MadeFile& f : files) {
        SCOPED_TRACE(f.name);
        std::uint64_t at = 0;
        std::uint64_t handed = 0;
        const std::optional<SaveSummary> summary =
            SummaryFromReader(f.size, [&](char* into, std::size_t size) {
                const std::size_t n =
                    static_cast<std::size_t>(std::min<std::uint64_t>(size, f.size - at));
                for (std::size_t i = 0; i < n; ++i, ++at) {
                    // Bytes past head are fill, so a '\0' fill stands for a hole.
                    into[i] = at < f.head.size() ? f.head[static_cast<std::size_t>(at)] : f.fill;
                }
                handed += n;
                return static_cast<long long>(n);
            });
        // Checked before the listing, so a read past the bound is reported even when the listing
        // is also wrong.
        EXPECT_LE(handed, 8 + kMaxHeaderBytes);
        ASSERT_EQ(summary.has_value(), f.listed);
        if (summary) {
            EXPECT_EQ(summary->saveName.size(), f.nameSize);
            // Only the "Quick" headers have a 5-byte name and level "CABH"; in the others the
            // level is the second line, "b".
            EXPECT_EQ(summary->levelCode, f.nameSize == 5 ? "CABH" : "b");
        }
    }
}

// The resident size's high-water mark, in KiB, of this process.
long PeakKib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // rfind from position 0 matches only at the start, so this is a prefix test.
        if (line.rfind("VmHWM:", 0) == 0) {
            // stol skips the spaces after "VmHWM:" and stops at " kB".
            return std::stol(line.substr(6));
        }
    }
    // -1 when the status has no such line.
    return -1;
}

// The cost of a file's summary counted in a child, whose high-water mark is
// first brought down to what it holds (clear_refs' "5"): a first line of
// 64 MiB held whole for the name would show as 64 MiB more.
TEST(SaveSummary, AHugeFirstLineOrAHoleCostsNoMoreThanTheBound) {
    // 32768 KiB, half of the 64 MiB first line, so holding that line whole fails.
    constexpr long kMostKib = 32 << 10;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string line = dir.filePath("line.sav").toStdString();
    const std::string hole = dir.filePath("hole.sav").toStdString();
    {
        std::ofstream out(line, std::ios::binary);
        out << Prefix();
        const std::string piece(1 << 20, 'x');
        // 64 pieces of 1 MiB give a first line of 67108864 bytes, far past the header bound.
        for (int i = 0; i < 64; ++i) {
            out << piece;
        }
        out << "\nb\nc\nd\ne\nf\ng\n";
        ASSERT_TRUE(out.good());
    }
    ASSERT_TRUE(WriteFile(hole, SaveBytes(Header("Holed", "CABH"))));
    // Extends the file to 4 GiB - 1 without writing the added bytes.
    ASSERT_EQ(::truncate(hole.c_str(), (off_t{1} << 32) - 1), 0);
    for (const std::string& file : {line, hole}) {
        SCOPED_TRACE(file);
        // Exit codes: 0 within the bound, 1 over it, 2 listed wrongly, 3 when the peak cannot be
        // reset.
        const int result = RunInChild([&] {
            std::ofstream clear("/proc/self/clear_refs");
            clear << "5";
            clear.close();
            if (!clear) {
                return 3;
            }
            const long before = PeakKib();
            const std::optional<SaveSummary> summary = ReadSaveSummary(file);
            const long grown = PeakKib() - before;
            std::fprintf(stderr, "the summary's peak grew by %ld KiB\n", grown);
            // The huge line must be refused and the holed file, whose header is short, listed.
            if (summary.has_value() != (file == hole)) {
                return 2;
            }
            return grown < kMostKib ? 0 : 1;
        });
        // Without the reset the peak measures nothing useful, so the case is skipped rather than
        // failed.
        if (result == 3) {
            GTEST_SKIP() << "this system lets no process reset its peak resident size";
        }
        EXPECT_EQ(result, 0) << "1: more than " << kMostKib << " KiB; 2: listed wrongly";
    }
}

} // namespace
} // namespace velmoria::games
