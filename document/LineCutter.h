#pragma once
// Cutting 8-bit text into lines: CR LF, a lone CR and a lone LF each end a
// line, the first NUL ends the text, a final break adds no empty line.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmoria {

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

std::vector<std::string_view> CutLines(std::string_view text);

// Bit i of ends is set when p[i] is a CR, LF or NUL, bit i of marks when it
// is the mark; for the 64 bytes from p.
struct ByteMasks {
    std::uint64_t ends;
    std::uint64_t marks;
};

inline ByteMasks ScanBlock(const char* p, char mark) {
    ByteMasks masks{0, 0};
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i nul = _mm_setzero_si128();
    const __m128i wanted = _mm_set1_epi8(mark);
    for (int i = 0; i < 4; ++i) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const __m128i end = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c, cr), _mm_cmpeq_epi8(c, lf)),
                                         _mm_cmpeq_epi8(c, nul));
        masks.ends |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(end)))
                      << (16 * i);
        masks.marks |= static_cast<std::uint64_t>(
                           static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(c, wanted))))
                       << (16 * i);
    }
#else
    for (int i = 0; i < 64; ++i) {
        const char c = p[i];
        if (c == '\r' || c == '\n' || c == '\0') {
            masks.ends |= std::uint64_t{1} << i;
        } else if (c == mark) {
            masks.marks |= std::uint64_t{1} << i;
        }
    }
#endif
    return masks;
}

// The lines of ForEachLine, found in one pass that also notes where a mark
// byte (any but CR, LF and NUL) stands in each: calls f(start, length, first,
// last) with the line's offset in text and the offsets in the line of its
// first and last mark, npos when it has none. Huge saves are millions of
// short lines, so the text is taken 64 bytes at a time and only the bytes
// that matter are visited.
template <class F> void ForEachLineMarked(std::string_view text, char mark, F&& f) {
    constexpr std::size_t npos = std::string_view::npos;
    const char* const data = text.data();
    const std::size_t size = text.size();
    std::size_t lineStart = 0;
    std::size_t first = npos;
    std::size_t last = npos;
    for (std::size_t block = 0; block < size; block += 64) {
        ByteMasks masks;
        if (size - block >= 64) {
            masks = ScanBlock(data + block, mark);
        } else {
            // Padding that is neither a break nor the mark, cut off below anyway.
            char tail[64];
            const std::size_t n = size - block;
            std::memcpy(tail, data + block, n);
            std::memset(tail + n, mark == ' ' ? 'x' : ' ', 64 - n);
            masks = ScanBlock(tail, mark);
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
                    f(lineStart, pos - lineStart, first, last);
                }
                return;
            }
            f(lineStart, pos - lineStart, first, last);
            lineStart = pos + 1;
            if (c == '\r' && lineStart < size && data[lineStart] == '\n') {
                ++lineStart;
            }
            first = npos;
            last = npos;
        }
    }
    if (lineStart < size) {
        f(lineStart, size - lineStart, first, last);
    }
}

} // namespace velmoria
