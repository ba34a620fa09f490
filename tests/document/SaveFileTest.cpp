/*
 * Tests the low-level save-file helpers: the check for the eight-byte zero prefix, reading
 * little-endian words with a cursor, and the wording of file error messages. Each table-driven
 * case streams its label into the failure output. The error tests show that a FileError gives one
 * sentence, "Cannot <verb> file "<path>". <cause>", whether the cause is a system error, an errno
 * value or plain words. In every form the cause loses its final full stop, and a FileError can be
 * handled as a UserError.
 */
#include "document/SaveFile.h"

#include "document/UserErrors.h"
#include "tests/support/SaveBuilder.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace velmoria {
namespace {

using testing::Bytes;

// One row of the prefix table: a label printed on failure, the raw bytes, and whether
// IsValidSaveFile must accept them.
struct PrefixCase {
    const char* label;
    std::string bytes;
    bool valid;
};

// Only the first eight bytes decide. Fewer than eight refuses, any non-zero byte in either
// four-byte word refuses, and whatever follows a zero prefix is ignored.
TEST(IsValidSaveFileTest, AcceptsOnlyTwoZeroWords) {
    const PrefixCase cases[] = {
        {"empty", "", false},
        {"seven zero bytes", std::string(7, '\0'), false},
        {"exactly eight zero bytes", std::string(8, '\0'), true},
        {"zero prefix and a body", std::string(8, '\0') + "name\n", true},
        {"first word 1", Bytes("\x01\0\0\0\0\0\0\0body"), false},
        {"first word high byte", Bytes("\0\0\0\x80\0\0\0\0"), false},
        {"second word 1", Bytes("\0\0\0\0\x01\0\0\0body"), false},
        {"second word high byte", Bytes("\0\0\0\0\0\0\0\x01"), false},
        {"both words non-zero", Bytes("\x01\0\0\0\x01\0\0\0"), false},
    };
    for (const PrefixCase& c : cases) {
        EXPECT_EQ(IsValidSaveFile(c.bytes), c.valid) << c.label;
    }
}

TEST(ReadStreamWordTest, ReadsLittleEndianWordsInTurn) {
    // Bytes keeps the embedded NULs because it sizes the string from the array. The two trailing
    // zero bytes are too few to make a third word.
    const std::string bytes = Bytes("\x01\x02\x03\x04\xff\xff\xff\xff\x00\x00");
    std::size_t at = 0;
    // The least significant byte comes first, so 01 02 03 04 reads as 0x04030201, and each read
    // moves `at` on by four.
    EXPECT_EQ(ReadStreamWord(bytes, at), 0x04030201u);
    EXPECT_EQ(ReadStreamWord(bytes, at), 0xffffffffu);
    EXPECT_EQ(at, 8u);
    EXPECT_THROW(ReadStreamWord(bytes, at), FileError); // only two bytes left
    // The failed read left the cursor at 8 rather than moving it past the short tail.
    EXPECT_EQ(at, 8u);
}

TEST(FileErrorTextTest, NamesTheFileAndEndsTheReasonWithoutItsFullStop) {
    EXPECT_EQ(FileErrorText("open", "/saves/a b.sav", "No such file or directory"),
              "Cannot open file \"/saves/a b.sav\". No such file or directory");
    // The full stop and the trailing space and newline after it are all trimmed from the cause.
    EXPECT_EQ(FileErrorText("create", "x", "Permission denied. \n"),
              "Cannot create file \"x\". Permission denied");
}

// Every cause gives the same sentence, and the error is one the user caused.
TEST(FileErrorTest, BuildsTheSentenceFromTheVerbThePathAndTheCause) {
    const platform::SystemError missing = platform::MissingNameError();
    const FileError fromSystem("open", std::filesystem::path("/nonexistent-folder/a.sav"), missing);
    // The cause is compared through its own Text(), so this check holds whatever words the
    // platform uses.
    EXPECT_EQ(std::string(fromSystem.what()),
              "Cannot open file \"/nonexistent-folder/a.sav\". " + missing.Text());
#ifndef _WIN32
    // errno's numbers and glibc's words; Windows has its own for both.
    EXPECT_STREQ(fromSystem.what(),
                 "Cannot open file \"/nonexistent-folder/a.sav\". No such file or directory");
    const FileError fromErrno("write", std::filesystem::path("b"),
                              FileErrorCause::FromErrno(ENOSPC));
    EXPECT_STREQ(fromErrno.what(), "Cannot write file \"b\". No space left on device");
#endif
    // A cause given as plain words is trimmed the same way, so "4 GB." ends as "4 GB".
    const FileError fromWords("open", std::filesystem::path("c"), "The file is larger than 4 GB.");
    EXPECT_STREQ(fromWords.what(), "Cannot open file \"c\". The file is larger than 4 GB");
    const UserError& asUsers = fromWords;
    // The dynamic type survives the reference to the base, so code catching UserError still sees a
    // FileError.
    EXPECT_NE(dynamic_cast<const FileError*>(&asUsers), nullptr);
}

} // namespace
} // namespace velmoria
