#pragma once
// One pass over a run of whole entry lines (SaveDocument::VisitRunsOnOpen)
// that finds, 64 bytes at a time, where each line ends, where its first and
// last separator stand and whether it holds a byte its output must treat
// with care. show's listing and JSON are made from what it finds without
// looking at a line's bytes again, but for the rare line that holds such a
// byte. Lines are cut as LineCutter.h cuts them: CR LF, a lone CR and a
// lone LF each end one; the run holds no NUL.

#include "document/EntryRecord.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmoria::cli {

// Which bytes make a line special.
enum class CarefulBytes {
    // What may make show quote a name or a value (ListedText): a control
    // character, the blank (" = ", or one at either end of a name), the quote.
    Listing,
    // What a JSON string cannot hold as it stands: control characters, the
    // quote, the backslash, and every byte from 0x7f on (0x80 and up become
    // two or three bytes of UTF-8).
    Json,
};

// One line of a run.
struct RunLine {
    std::size_t start;    // in the run
    std::size_t length;   // without its break
    std::size_t firstBar; // of the separators, in the line; npos when none
    std::size_t lastBar;
    bool careful; // holds one of the bytes asked for
};

namespace detail {

struct BlockMasks {
    std::uint64_t crs;
    std::uint64_t lfs;
    std::uint64_t bars;
    std::uint64_t careful;
};

inline constexpr bool IsCareful(CarefulBytes which, unsigned char c) {
    if (c < 0x20 || c == '"') {
        return true;
    }
    return which == CarefulBytes::Listing ? (c == ' ' || c == 0x7f) : (c == '\\' || c >= 0x7f);
}

// Bit i of each mask tells of p[i], for 64 bytes.
template <CarefulBytes Which> inline BlockMasks MasksOf(const char* p) {
    BlockMasks m{0, 0, 0, 0};
#if defined(__SSE2__)
    for (int i = 0; i < 4; ++i) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const auto bits = [i](__m128i v) {
            return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(v))} << (16 * i);
        };
        const __m128i low = _mm_set1_epi8(0x1f);
        const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(c, low), low); // c <= 0x1f
        __m128i careful = _mm_or_si128(control, _mm_cmpeq_epi8(c, _mm_set1_epi8('"')));
        if constexpr (Which == CarefulBytes::Listing) {
            careful = _mm_or_si128(careful, _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8(' ')),
                                                         _mm_cmpeq_epi8(c, _mm_set1_epi8(0x7f))));
        } else {
            const __m128i high = _mm_set1_epi8(0x7f);
            careful =
                _mm_or_si128(careful, _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('\\')),
                                                   _mm_cmpeq_epi8(_mm_min_epu8(c, high), high)));
        }
        m.crs |= bits(_mm_cmpeq_epi8(c, _mm_set1_epi8('\r')));
        m.lfs |= bits(_mm_cmpeq_epi8(c, _mm_set1_epi8('\n')));
        m.bars |= bits(_mm_cmpeq_epi8(c, _mm_set1_epi8(kSeparator)));
        m.careful |= bits(careful);
    }
#else
    for (int i = 0; i < 64; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        const std::uint64_t bit = std::uint64_t{1} << i;
        m.crs |= c == '\r' ? bit : 0;
        m.lfs |= c == '\n' ? bit : 0;
        m.bars |= c == static_cast<unsigned char>(kSeparator) ? bit : 0;
        m.careful |= IsCareful(Which, c) ? bit : 0;
    }
#endif
    return m;
}

} // namespace detail

// Calls f(const RunLine&) for each line of run, in order.
template <CarefulBytes Which, class F> void ForEachRunLine(std::string_view run, F&& f) {
    constexpr std::size_t npos = std::string_view::npos;
    const char* const data = run.data();
    const std::size_t size = run.size();
    // The line being cut; its separators as offsets in the run until it ends.
    std::size_t start = 0;
    std::size_t first = npos;
    std::size_t last = npos;
    bool careful = false;
    auto note = [&](std::uint64_t bars, std::uint64_t marked, std::size_t block) {
        if (bars != 0) {
            if (first == npos) {
                first = block + static_cast<std::size_t>(__builtin_ctzll(bars));
            }
            last = block + 63 - static_cast<std::size_t>(__builtin_clzll(bars));
        }
        careful = careful || marked != 0;
    };
    std::uint64_t crBefore = 0; // 1 when the byte before the block is a CR
    for (std::size_t block = 0; block < size; block += 64) {
        detail::BlockMasks m;
        if (size - block >= 64) {
            m = detail::MasksOf<Which>(data + block);
        } else {
            // Padding that is neither a break, a separator nor careful.
            char tail[64];
            const std::size_t n = size - block;
            std::memcpy(tail, data + block, n);
            std::memset(tail + n, 'x', 64 - n);
            m = detail::MasksOf<Which>(tail);
        }
        // The LF of a CR LF ends no line of its own, and no line holds it.
        const std::uint64_t joined = m.lfs & (m.crs << 1 | crBefore);
        crBefore = m.crs >> 63;
        const std::uint64_t breaks = m.crs | m.lfs;
        const std::uint64_t marked = m.careful & ~breaks;
        for (std::uint64_t ends = breaks & ~joined; ends != 0; ends &= ends - 1) {
            const unsigned bit = static_cast<unsigned>(__builtin_ctzll(ends));
            const unsigned from = start > block ? static_cast<unsigned>(start - block) : 0;
            const std::uint64_t inLine =
                ((std::uint64_t{1} << bit) - 1) & (~std::uint64_t{0} << from);
            note(m.bars & inLine, marked & inLine, block);
            const std::size_t end = block + bit;
            f(RunLine{start, end - start, first == npos ? npos : first - start,
                      last == npos ? npos : last - start, careful});
            start = end + 1;
            if ((m.crs >> bit & 1) != 0 && start < size && data[start] == '\n') {
                ++start;
            }
            first = npos;
            last = npos;
            careful = false;
        }
        // What of the block the line that goes on past it holds.
        const std::size_t from = start > block ? start - block : 0;
        if (from < 64) {
            const std::uint64_t inLine = ~std::uint64_t{0} << from;
            note(m.bars & inLine, marked & inLine, block);
        }
    }
    if (start < size) {
        f(RunLine{start, size - start, first == npos ? npos : first - start,
                  last == npos ? npos : last - start, careful});
    }
}

} // namespace velmoria::cli
