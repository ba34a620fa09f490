#include "document/LineCutter.h"

#include "tests/support/SaveBuilder.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace velmoria {
namespace {

using testing::Bytes;

std::vector<std::string> Cut(std::string_view text) {
    std::vector<std::string> out;
    for (std::string_view line : CutLines(text)) {
        out.emplace_back(line);
    }
    return out;
}

struct CutCase {
    const char* label;
    std::string body;
    std::vector<std::string> lines;
};

TEST(LineCutterTest, CutsByTheBreakAndNulRules) {
    const CutCase cases[] = {
        {"CR LF, lone CR, lone LF", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"empty line between two LF", "a\n\nb", {"a", "", "b"}},
        {"empty line between two CR LF", "a\r\n\r\nb", {"a", "", "b"}},
        {"LF then CR ends two lines", "a\n\rb", {"a", "", "b"}},
        {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
        {"LF CR at the end", "a\n\r", {"a", ""}},
        {"final LF adds no line", "a\n", {"a"}},
        {"final CR LF adds no line", "a\r\n", {"a"}},
        {"final CR adds no line", "a\r", {"a"}},
        {"no final break", "abc", {"abc"}},
        {"single LF is one empty line", "\n", {""}},
        {"two CR LF are two empty lines", "\r\n\r\n", {"", ""}},
        {"empty body", "", {}},
        {"NUL drops the rest", Bytes("a\nb\0c\nd"), {"a", "b"}},
        {"line ending at NUL is kept", Bytes("ab\0"), {"ab"}},
        {"NUL right after a break", Bytes("a\n\0b"), {"a"}},
        {"NUL first", Bytes("\0a\nb"), {}},
        {"byte order mark is text",
         "\xEF\xBB\xBF"
         "a\nb",
         {"\xEF\xBB\xBF"
          "a",
          "b"}},
        {"no trimming", " a \t\n\x01", {" a \t", "\x01"}},
        {"other control bytes break nothing",
         "a\x85"
         "b\x0b\x0c"
         "c",
         {"a\x85"
          "b\x0b\x0c"
          "c"}},
        {"long lines",
         std::string(37, 'x') + "\r\n" + std::string(16, 'y') + "\r" + std::string(20, 'z'),
         {std::string(37, 'x'), std::string(16, 'y'), std::string(20, 'z')}},
    };
    for (const CutCase& c : cases) {
        EXPECT_EQ(Cut(c.body), c.lines) << c.label;
    }
}

// The line end is searched several bytes at a time; a break must be found at
// every offset within and across those blocks, whichever break it is.
TEST(LineCutterTest, FindsABreakAtEveryOffset) {
    for (const char* brk : {"\n", "\r", "\r\n"}) {
        for (std::size_t n = 0; n <= 70; ++n) {
            const std::string first(n, 'x');
            const std::string body = first + brk + "tail" + brk + std::string(n, 'y');
            std::vector<std::string> want = {first, "tail"};
            if (n > 0) {
                want.push_back(std::string(n, 'y'));
            }
            ASSERT_EQ(Cut(body), want) << "offset " << n << " break " << int(brk[0]);
        }
    }
}

TEST(LineCutterTest, NulIsFoundAtEveryOffset) {
    for (std::size_t n = 0; n <= 40; ++n) {
        std::string body = std::string(n, 'x') + std::string(1, '\0') + "hidden\nmore";
        const std::vector<std::string> want =
            n == 0 ? std::vector<std::string>{} : std::vector<std::string>{std::string(n, 'x')};
        ASSERT_EQ(Cut(body), want) << "offset " << n;
        EXPECT_EQ(TextBeforeNul(body).size(), n);
    }
}

// FindByte scans sixteen bytes at a time on Windows: the first match at
// every offset within and past a block, a byte with the high bit set, none
// at all, and nothing before the start or at the end of the range counted.
TEST(LineCutterTest, FindByteFindsTheFirstMatchAtEveryOffset) {
    for (const char wanted : {'\0', '\n', '\xff'}) {
        for (std::size_t size = 0; size <= 70; ++size) {
            // The wanted byte just before and just after the range, never in it.
            std::string bytes = wanted + std::string(size, 'x') + wanted;
            const char* data = bytes.data() + 1;
            EXPECT_EQ(FindByte(data, size, wanted), nullptr) << "size " << size;
            for (std::size_t at = 0; at < size; ++at) {
                bytes[1 + at] = wanted;
                if (at + 3 < size) {
                    bytes[1 + at + 3] = wanted; // a later one is not the first
                }
                ASSERT_EQ(FindByte(data, size, wanted), data + at)
                    << "size " << size << " at " << at << " byte " << int(wanted);
                bytes.replace(1, size, std::string(size, 'x'));
            }
        }
    }
}

TEST(LineCutterTest, ReadLineReturnsThePositionAfterOneBreak) {
    const std::string text = "ab\r\ncd\n\ref";
    std::string_view line;
    std::size_t pos = ReadLine(text, 0, line);
    EXPECT_EQ(line, "ab");
    EXPECT_EQ(pos, 4u);
    pos = ReadLine(text, pos, line);
    EXPECT_EQ(line, "cd");
    EXPECT_EQ(pos, 7u); // the CR after LF belongs to the next line
    pos = ReadLine(text, pos, line);
    EXPECT_EQ(line, "");
    EXPECT_EQ(pos, 8u);
    pos = ReadLine(text, pos, line);
    EXPECT_EQ(line, "ef");
    EXPECT_EQ(pos, text.size());
}

TEST(LineCutterTest, ForEachLineSeesTheSameLinesAsCutLines) {
    const std::string body = Bytes("one\r\n\rtwo\n\nthree\rfour\0five");
    std::vector<std::string> seen;
    ForEachLine(body, [&seen](std::string_view line) { seen.emplace_back(line); });
    EXPECT_EQ(seen, Cut(body));
    EXPECT_EQ(seen, (std::vector<std::string>{"one", "", "two", "", "three", "four"}));
}

// The block scans (64 bytes at a time, in groups of 4 KiB, with a padded
// tail) must agree with the plain cut wherever a break, a CR LF pair split
// over two blocks, a mark or a NUL falls.
TEST(LineCutterTest, BlockScansAgreeWithThePlainCut) {
    const std::string_view pieces[] = {
        "a", "|", "\r", "\n", "\r\n", "xyzxyzxyzxyzxyz", std::string_view("\0", 1)};
    std::mt19937 rng(1216);
    for (int round = 0; round < 400; ++round) {
        std::string text;
        const std::size_t length = rng() % 9000;
        const bool withNul = rng() % 4 == 0;
        while (text.size() < length) {
            std::size_t pick = rng() % std::size(pieces);
            if (pick == std::size(pieces) - 1 && (!withNul || rng() % 50 != 0)) {
                pick = 0;
            }
            text += pieces[pick];
        }
        const std::vector<std::string_view> lines = CutLines(text);
        ASSERT_EQ(CountLines(text), lines.size()) << "round " << round;
        std::size_t nulAt = 0;
        ASSERT_EQ(CountLines(text, nulAt), lines.size()) << "round " << round;
        EXPECT_EQ(nulAt, text.find('\0')) << "round " << round;
        std::size_t lineFeeds = 0;
        for (char c : text) {
            lineFeeds += c == '\n' ? 1 : 0;
        }
        ASSERT_EQ(CountLineFeeds(text), lineFeeds) << "round " << round;

        std::size_t k = 0;
        ForEachLineMarked(
            text, '|',
            [&](std::size_t start, std::size_t size, std::size_t first, std::size_t last) {
                ASSERT_LT(k, lines.size());
                const std::string_view line = std::string_view(text).substr(start, size);
                ASSERT_EQ(line, lines[k]) << "round " << round << " line " << k;
                EXPECT_EQ(first, line.find('|'));
                EXPECT_EQ(last, line.rfind('|'));
                ++k;
            });
        ASSERT_EQ(k, lines.size()) << "round " << round;
    }
}

TEST(LineCutterTest, AWalkEndsWhenItsCallSaysSo) {
    const std::string text(10000, '\n');
    std::size_t seen = 0;
    ForEachLineMarked(text, '|', [&seen](std::size_t, std::size_t, std::size_t, std::size_t) {
        return ++seen < 4100;
    });
    EXPECT_EQ(seen, 4100u);
}

} // namespace
} // namespace velmoria
