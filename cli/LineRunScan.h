#pragma once
// One pass over a run of whole entry lines (SaveDocument::VisitRunsOnOpen)
// that finds, 32 bytes at a time, where each line ends, where its first and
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

inline constexpr bool IsCareful(CarefulBytes which, unsigned char c) {
    if (c < 0x20 || c == '"') {
        return true;
    }
    return which == CarefulBytes::Listing ? (c == ' ' || c == 0x7f) : (c == '\\' || c >= 0x7f);
}

struct Masks {
    std::uint32_t ends; // CR or LF
    std::uint32_t bars;
    std::uint32_t careful;
};

// Bit i of each mask tells of p[i], for 32 bytes.
template <CarefulBytes Which> inline Masks MasksOf(const char* p) {
    Masks m{0, 0, 0};
#if defined(__SSE2__)
    for (int i = 0; i < 2; ++i) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const auto bits = [i](__m128i v) {
            return static_cast<std::uint32_t>(_mm_movemask_epi8(v)) << (16 * i);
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
        m.ends |= bits(_mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('\r')),
                                    _mm_cmpeq_epi8(c, _mm_set1_epi8('\n'))));
        m.bars |= bits(_mm_cmpeq_epi8(c, _mm_set1_epi8(kSeparator)));
        m.careful |= bits(careful);
    }
#else
    for (int i = 0; i < 32; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        const std::uint32_t bit = std::uint32_t{1} << i;
        m.ends |= c == '\r' || c == '\n' ? bit : 0;
        m.bars |= c == static_cast<unsigned char>(kSeparator) ? bit : 0;
        m.careful |= IsCareful(Which, c) ? bit : 0;
    }
#endif
    return m;
}

} // namespace detail

// Calls f(const RunLine&) for each line of run, in order. Each line is
// looked at from its start, 32 bytes at a time, so most take one step
// whose branches go the same way line after line.
template <CarefulBytes Which, class F> void ForEachRunLine(std::string_view run, F&& f) {
    constexpr std::size_t npos = std::string_view::npos;
    const char* const data = run.data();
    const std::size_t size = run.size();
    for (std::size_t start = 0; start < size;) {
        RunLine line{start, 0, npos, npos, false};
        std::size_t at = start;
        bool ended = false;
        while (!ended && size - at >= 32) {
            const detail::Masks m = detail::MasksOf<Which>(data + at);
            const unsigned stop = m.ends != 0 ? static_cast<unsigned>(__builtin_ctz(m.ends)) : 32;
            const std::uint32_t before =
                stop == 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << stop) - 1;
            if (const std::uint32_t bars = m.bars & before; bars != 0) {
                if (line.firstBar == npos) {
                    line.firstBar = at - start + static_cast<std::size_t>(__builtin_ctz(bars));
                }
                line.lastBar = at - start + 31 - static_cast<std::size_t>(__builtin_clz(bars));
            }
            line.careful = line.careful || (m.careful & before) != 0;
            ended = stop < 32;
            at += stop;
        }
        if (!ended) {
            // The last bytes of the run, fewer than 32 past at.
            for (; at < size && data[at] != '\r' && data[at] != '\n'; ++at) {
                if (data[at] == kSeparator) {
                    line.firstBar = line.firstBar == npos ? at - start : line.firstBar;
                    line.lastBar = at - start;
                }
                line.careful =
                    line.careful || detail::IsCareful(Which, static_cast<unsigned char>(data[at]));
            }
        }
        const std::size_t end = at;
        line.length = end - start;
        f(line);
        start = end + 1;
        if (start < size && data[end] == '\r' && data[start] == '\n') {
            ++start;
        }
    }
}

} // namespace velmoria::cli
