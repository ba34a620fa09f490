// The finder's header reading against the editor's open, which is the
// definition of a save: both must accept the same files and read the same
// name and level, however the bytes arrive.

#include "games/SaveSummary.h"

#include "document/SaveDocument.h"
#include "tests/support/Files.h"
#include "tests/support/SaveBuilder.h"

#include <QTemporaryDir>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace velmoria::games {
namespace {

using namespace velmoria::testing;

struct Sample {
    std::string name;
    std::string bytes;
};

std::vector<Sample> Samples() {
    std::vector<Sample> samples;
    for (const auto& entry : std::filesystem::directory_iterator(VELMORIA_BADINPUT_DIR)) {
        if (entry.path().extension() == ".sav") {
            samples.push_back({entry.path().filename().string(), ReadFile(entry.path().string())});
        }
    }
    samples.push_back({"sample.sav", ReadFile(SAMPLE_SAVE)});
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
            const std::optional<SaveSummary> summary = SummaryOfBytes(s.bytes, piece);
            ASSERT_EQ(summary.has_value(), accepted);
            if (accepted) {
                EXPECT_EQ(summary->saveName, doc.SaveName());
                EXPECT_EQ(summary->levelCode, doc.LevelCodeAsRead());
            }
        }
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
            EXPECT_EQ(ReadSaveSummary(file)->modified,
                      std::chrono::system_clock::from_time_t(1700000000) +
                          std::chrono::nanoseconds(123456789));
        }
    }
}

TEST(SaveSummary, RefusesWhatIsNoRegularFileWithoutWaiting) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string fifo = dir.filePath("pipe.sav").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(ReadSaveSummary(fifo)); // a blocking open would hang here
    EXPECT_FALSE(ReadSaveSummary(dir.path().toStdString()));
    EXPECT_FALSE(ReadSaveSummary(dir.filePath("missing.sav").toStdString()));
}

} // namespace
} // namespace velmoria::games
