#include "document/LineCutter.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmoria {

std::string_view TextBeforeNul(std::string_view text) {
    const void* nul = std::memchr(text.data(), 0, text.size());
    if (nul == nullptr) {
        return text;
    }
    return text.substr(0, static_cast<const char*>(nul) - text.data());
}

std::size_t FindLineEnd(std::string_view text, std::size_t from) {
    const char* data = text.data();
    std::size_t i = from;
    const std::size_t size = text.size();
#if defined(__SSE2__)
    // Sixteen bytes at a time: huge saves are mostly short lines, but a
    // single long line must not cost a byte-by-byte scan.
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (i + 16 <= size) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const int mask =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)));
        if (mask != 0) {
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        }
        i += 16;
    }
#endif
    while (i < size && data[i] != '\r' && data[i] != '\n') {
        ++i;
    }
    return i;
}

std::vector<std::string_view> CutLines(std::string_view text) {
    std::vector<std::string_view> lines;
    ForEachLine(text, [&lines](std::string_view line) { lines.push_back(line); });
    return lines;
}

} // namespace velmoria
