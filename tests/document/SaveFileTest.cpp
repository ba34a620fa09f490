#include "document/SaveFile.h"

#include "tests/support/SaveBuilder.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace velmoria {
namespace {

using testing::Bytes;

// A memory device that counts how often the test reaches for its bytes.
class CountingBuffer : public QBuffer {
public:
    explicit CountingBuffer(const std::string& bytes)
        : data_(bytes.data(), static_cast<qsizetype>(bytes.size())) {
        setBuffer(&data_);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    int reads = 0;

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        ++reads;
        return QBuffer::readData(data, maxSize);
    }

private:
    QByteArray data_;
};

struct PrefixCase {
    const char* label;
    std::string bytes;
    bool valid;
    qint64 posAfter;
    bool reads;
};

TEST(IsValidSaveFileTest, AcceptsOnlyTwoZeroWordsAndStopsAfterTheLastWordRead) {
    const PrefixCase cases[] = {
        {"empty", "", false, 0, false},
        {"seven zero bytes", std::string(7, '\0'), false, 0, false},
        {"exactly eight zero bytes", std::string(8, '\0'), true, 8, true},
        {"zero prefix and a body", std::string(8, '\0') + "name\n", true, 8, true},
        {"first word 1", Bytes("\x01\0\0\0\0\0\0\0body"), false, 4, true},
        {"first word high byte", Bytes("\0\0\0\x80\0\0\0\0"), false, 4, true},
        {"second word 1", Bytes("\0\0\0\0\x01\0\0\0body"), false, 8, true},
        {"second word high byte", Bytes("\0\0\0\0\0\0\0\x01"), false, 8, true},
        {"both words non-zero", Bytes("\x01\0\0\0\x01\0\0\0"), false, 4, true},
    };
    for (const PrefixCase& c : cases) {
        CountingBuffer device(c.bytes);
        EXPECT_EQ(IsValidSaveFile(device), c.valid) << c.label;
        EXPECT_EQ(device.pos(), c.posAfter) << c.label;
        EXPECT_EQ(device.reads > 0, c.reads) << c.label;
    }
}

TEST(IsValidSaveFileTest, StartsFromTheBeginningWhereverTheStreamStands) {
    CountingBuffer device(std::string(8, '\0') + "body");
    ASSERT_TRUE(device.seek(6));
    EXPECT_TRUE(IsValidSaveFile(device));
    EXPECT_EQ(device.pos(), 8);
}

TEST(ReadStreamWordTest, ReadsLittleEndianWordsInTurn) {
    CountingBuffer device(Bytes("\x01\x02\x03\x04\xff\xff\xff\xff\x00\x00"));
    EXPECT_EQ(ReadStreamWord(device), 0x04030201u);
    EXPECT_EQ(ReadStreamWord(device), 0xffffffffu);
    EXPECT_EQ(device.pos(), 8);
    EXPECT_THROW(ReadStreamWord(device), FileError); // only two bytes left
}

TEST(FileErrorTextTest, NamesTheFileAndEndsTheReasonWithoutItsFullStop) {
    EXPECT_EQ(FileErrorText("open", "/saves/a b.sav", "No such file or directory"),
              "Cannot open file \"/saves/a b.sav\". No such file or directory");
    EXPECT_EQ(FileErrorText("create", "x", "Permission denied. \n"),
              "Cannot create file \"x\". Permission denied");
}

} // namespace
} // namespace velmoria
