#include "document/LineCutter.h"

#include <cstring>

// VELMORIA_SCALAR_SCAN builds the byte-by-byte scans that other processors
// run, so a test can cover them on x86-64 too.
#if defined(__SSE2__) && !defined(VELMORIA_SCALAR_SCAN)
#define VELMORIA_SIMD_SCAN 1
#include <emmintrin.h>
#endif
// Counting lines is all that check does and most of what a lookup does: on
// a processor with AVX2, 32 bytes at a time, picked when the program runs.
#if defined(VELMORIA_SIMD_SCAN) && defined(__x86_64__) && defined(__GNUC__)
#define VELMORIA_AVX2_COUNT 1
#include <immintrin.h>
#endif

namespace velmoria {
namespace {

#if defined(VELMORIA_AVX2_COUNT)
// The breaks of data[i, ...) up to a block of 32 that holds a NUL or the
// last 32 bytes, moving i past the blocks counted; the caller counts the rest.
__attribute__((target("avx2"))) std::size_t CountBreaksAvx2(const char* data, std::size_t size,
                                                            std::size_t& i) {
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i zero = _mm256_setzero_si256();
    std::size_t breaks = 0;
    bool nul = false;
    while (!nul && i + 33 <= size) {
        __m256i tally = _mm256_setzero_si256();
        for (int round = 0; round < 255 && i + 33 <= size; ++round, i += 32) {
            const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
            if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(c, zero)) != 0) {
                nul = true;
                break;
            }
            const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 1));
            const __m256i isCr = _mm256_cmpeq_epi8(c, cr);
            const __m256i ends = _mm256_or_si256(isCr, _mm256_cmpeq_epi8(c, lf));
            const __m256i crlf = _mm256_and_si256(isCr, _mm256_cmpeq_epi8(next, lf));
            tally = _mm256_sub_epi8(tally, _mm256_andnot_si256(crlf, ends));
        }
        const __m256i sums = _mm256_sad_epu8(tally, zero);
        breaks += static_cast<std::size_t>(_mm256_extract_epi64(sums, 0)) +
                  static_cast<std::size_t>(_mm256_extract_epi64(sums, 1)) +
                  static_cast<std::size_t>(_mm256_extract_epi64(sums, 2)) +
                  static_cast<std::size_t>(_mm256_extract_epi64(sums, 3));
    }
    return breaks;
}

bool HasAvx2() {
    // Asked once, after the start-up code has filled in what the processor has.
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
}
#endif

} // namespace

const char* FindByte(const char* data, std::size_t size, char byte) {
#if defined(_WIN32) && defined(VELMORIA_SIMD_SCAN)
    const __m128i wanted = _mm_set1_epi8(byte);
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        if (const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted)); mask != 0) {
            return data + i + __builtin_ctz(static_cast<unsigned>(mask));
        }
    }
    for (; i < size; ++i) {
        if (data[i] == byte) {
            return data + i;
        }
    }
    return nullptr;
#else
    return static_cast<const char*>(std::memchr(data, static_cast<unsigned char>(byte), size));
#endif
}

std::string_view TextBeforeNul(std::string_view text) {
    const char* nul = FindByte(text.data(), text.size(), '\0');
    if (nul == nullptr) {
        return text;
    }
    return text.substr(0, static_cast<std::size_t>(nul - text.data()));
}

std::size_t FindLineEnd(std::string_view text, std::size_t from) {
    const char* data = text.data();
    std::size_t i = from;
    const std::size_t size = text.size();
#if defined(VELMORIA_SIMD_SCAN)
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

void ScanBlocks(const char* p, std::size_t blockCount, char mark, ByteMasks* masks) {
#if defined(VELMORIA_SIMD_SCAN)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i nul = _mm_setzero_si128();
    const __m128i wanted = _mm_set1_epi8(mark);
    for (std::size_t b = 0; b < blockCount; ++b, p += 64) {
        ByteMasks m{0, 0};
        for (int i = 0; i < 4; ++i) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
            const __m128i end = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(c, cr), _mm_cmpeq_epi8(c, lf)), _mm_cmpeq_epi8(c, nul));
            m.ends |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(end)))
                      << (16 * i);
            m.marks |= static_cast<std::uint64_t>(
                           static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(c, wanted))))
                       << (16 * i);
        }
        masks[b] = m;
    }
#else
    for (std::size_t b = 0; b < blockCount; ++b, p += 64) {
        ByteMasks m{0, 0};
        for (int i = 0; i < 64; ++i) {
            const char c = p[i];
            if (c == '\r' || c == '\n' || c == '\0') {
                m.ends |= std::uint64_t{1} << i;
            } else if (c == mark) {
                m.marks |= std::uint64_t{1} << i;
            }
        }
        masks[b] = m;
    }
#endif
}

std::size_t CountLineFeeds(std::string_view text) {
    std::size_t count = 0;
    std::size_t i = 0;
#if defined(VELMORIA_SIMD_SCAN)
    // Byte-wide tallies, summed before any of them can overflow.
    const __m128i lf = _mm_set1_epi8('\n');
    while (i + 16 <= text.size()) {
        __m128i tally = _mm_setzero_si128();
        for (int round = 0; round < 255 && i + 16 <= text.size(); ++round, i += 16) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
            tally = _mm_sub_epi8(tally, _mm_cmpeq_epi8(c, lf));
        }
        const __m128i sums = _mm_sad_epu8(tally, _mm_setzero_si128());
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; i < text.size(); ++i) {
        count += text[i] == '\n' ? 1 : 0;
    }
    return count;
}

std::size_t CountLines(std::string_view text) {
    std::size_t nulAt = 0;
    return CountLines(text, nulAt);
}

std::size_t CountLines(std::string_view text, std::size_t& nulAt) {
    nulAt = std::string_view::npos;
    // Every CR and every LF ends a line, except the LF of a CR LF; a NUL ends
    // the text, and a last line without a break counts too.
    const char* const data = text.data();
    std::size_t size = text.size();
    std::size_t breaks = 0;
    std::size_t i = 0;
#if defined(VELMORIA_SIMD_SCAN)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    bool nul = false;
#if defined(VELMORIA_AVX2_COUNT)
    if (HasAvx2()) {
        breaks += CountBreaksAvx2(data, size, i);
    }
#endif
    // c[j + 1] is read too, to see each CR LF inside the block.
    while (!nul && i + 17 <= size) {
        __m128i tally = _mm_setzero_si128();
        for (int round = 0; round < 255 && i + 17 <= size; ++round, i += 16) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(c, zero)) != 0) {
                nul = true;
                break;
            }
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
            const __m128i isCr = _mm_cmpeq_epi8(c, cr);
            const __m128i ends = _mm_or_si128(isCr, _mm_cmpeq_epi8(c, lf));
            // A CR whose next byte is LF: that LF is counted, the CR is not.
            const __m128i crlf = _mm_and_si128(isCr, _mm_cmpeq_epi8(next, lf));
            tally = _mm_sub_epi8(tally, _mm_andnot_si128(crlf, ends));
        }
        const __m128i sums = _mm_sad_epu8(tally, zero);
        breaks += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                  static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; i < size; ++i) {
        const char c = data[i];
        if (c == '\0') {
            size = i;
            nulAt = i;
            break;
        }
        if (c == '\n' || (c == '\r' && (i + 1 >= size || data[i + 1] != '\n'))) {
            ++breaks;
        }
    }
    const bool lastOpen = size > 0 && data[size - 1] != '\n' && data[size - 1] != '\r';
    return breaks + (lastOpen ? 1 : 0);
}

} // namespace velmoria
