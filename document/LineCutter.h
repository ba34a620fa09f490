#pragma once
// Cutting 8-bit text into lines: CR LF, a lone CR and a lone LF each end a
// line, the first NUL ends the text, a final break adds no empty line.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

namespace velmoria {

// The first byte equal to byte in [data, data + size), or nullptr: memchr,
// except on Windows, where the C library's is a byte-at-a-time loop under
// Wine and a scan of a whole save for its NUL cost three times the SSE2 one.
const char* FindByte(const char* data, std::size_t size, char byte);

// The part of text before its first NUL byte (all of it when it has none).
std::string_view TextBeforeNul(std::string_view text);

// Finds the end of the line starting at `from`: the index of the next CR or
// LF, or text.size(). The text must not contain NUL (see TextBeforeNul).
std::size_t FindLineEnd(std::string_view text, std::size_t from);

// Takes the line that starts at pos (pos < text.size()) and returns the
// position after its break. The text must not contain NUL.
inline std::size_t ReadLine(std::string_view text, std::size_t pos, std::string_view& line) {
    const std::size_t end = FindLineEnd(text, pos);
    line = text.substr(pos, end - pos);
    pos = end;
    if (pos < text.size() && text[pos] == '\r') {
        ++pos;
    }
    if (pos < text.size() && text[pos] == '\n') {
        ++pos;
    }
    return pos;
}

// Calls f(line) for each line of text, in order.
template <class F> void ForEachLine(std::string_view text, F&& f) {
    text = TextBeforeNul(text);
    std::string_view line;
    for (std::size_t pos = 0; pos < text.size();) {
        pos = ReadLine(text, pos, line);
        f(line);
    }
}

// Tests and fuzzing only: the lines of ForEachLine as a list.
std::vector<std::string_view> CutLines(std::string_view text);

// Bit i of ends is set when p[i] is a CR, LF or NUL, bit i of marks when it
// is the mark; for 64 bytes.
struct ByteMasks {
    std::uint64_t ends;
    std::uint64_t marks;
};

// The masks of the blockCount 64-byte blocks from p, masks[i] for
// p[64 i, 64 i + 64).
void ScanBlocks(const char* p, std::size_t blockCount, char mark, ByteMasks* masks);

// The number of LF bytes in text.
std::size_t CountLineFeeds(std::string_view text);

// The number of lines ForEachLine finds in text, without visiting each.
std::size_t CountLines(std::string_view text);
// The same, and where the NUL that ended the text stands (npos when none
// did): a job that needs both makes one pass instead of two.
std::size_t CountLines(std::string_view text, std::size_t& nulAt);

// The lines of ForEachLine, found in one pass that also notes where a mark
// byte (any but CR, LF and NUL) stands in each: calls f(start, length, first,
// last) with the line's offset in text and the offsets in the line of its
// first and last mark, npos when it has none. Huge saves are millions of
// short lines, so the text is taken 64 bytes at a time and only the bytes
// that matter are visited. When f returns bool, false ends the walk.
template <class F> void ForEachLineMarked(std::string_view text, char mark, F&& f) {
    constexpr std::size_t npos = std::string_view::npos;
    const char* const data = text.data();
    const std::size_t size = text.size();
    std::size_t lineStart = 0;
    std::size_t first = npos;
    std::size_t last = npos;
    auto call = [&f](std::size_t start, std::size_t length, std::size_t a, std::size_t b) {
        if constexpr (std::is_same_v<std::invoke_result_t<F&, std::size_t, std::size_t, std::size_t,
                                                          std::size_t>,
                                     bool>) {
            return f(start, length, a, b);
        } else {
            f(start, length, a, b);
            return true;
        }
    };
    constexpr std::size_t kGroup = 64; // blocks scanned per call
    ByteMasks group[kGroup];
    for (std::size_t block = 0; block < size; block += 64) {
        const std::size_t inGroup = (block / 64) % kGroup;
        if (inGroup == 0) {
            const std::size_t whole = (size - block) / 64;
            ScanBlocks(data + block, whole < kGroup ? whole : kGroup, mark, group);
        }
        ByteMasks masks;
        if (size - block >= 64) {
            masks = group[inGroup];
        } else {
            // Padding that is neither a break nor the mark, cut off below anyway.
            char tail[64];
            const std::size_t n = size - block;
            std::memcpy(tail, data + block, n);
            std::memset(tail + n, mark == ' ' ? 'x' : ' ', 64 - n);
            ScanBlocks(tail, 1, mark, &masks);
            const std::uint64_t valid = (std::uint64_t{1} << n) - 1;
            masks.ends &= valid;
            masks.marks &= valid;
        }
        for (std::uint64_t events = masks.ends | masks.marks; events != 0; events &= events - 1) {
            const int bit = __builtin_ctzll(events);
            const std::size_t pos = block + static_cast<std::size_t>(bit);
            if (pos < lineStart) {
                continue; // the LF of a CR LF
            }
            if ((masks.marks >> bit & 1) != 0) {
                if (first == npos) {
                    first = pos - lineStart;
                }
                last = pos - lineStart;
                continue;
            }
            const char c = data[pos];
            if (c == '\0') {
                if (pos > lineStart) {
                    call(lineStart, pos - lineStart, first, last);
                }
                return;
            }
            if (!call(lineStart, pos - lineStart, first, last)) {
                return;
            }
            lineStart = pos + 1;
            if (c == '\r' && lineStart < size && data[lineStart] == '\n') {
                ++lineStart;
            }
            first = npos;
            last = npos;
        }
    }
    if (lineStart < size) {
        call(lineStart, size - lineStart, first, last);
    }
}

} // namespace velmoria
