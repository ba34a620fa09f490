/*
 * Converts Windows-1252 bytes to UTF-8 and back under one byte-to-code-point table. From bytes to
 * UTF-8, the code reads kEncoded, a 256-entry table of each byte's encoding built at compile time
 * from kHigh. The way back decodes one strictly checked UTF-8 sequence at a time and asks
 * Cp1252ByteOf, which searches kHigh, for the byte. Both directions rest on kHigh, so bytes that
 * go out as UTF-8 come back unchanged.
 */
#include "document/Cp1252Utf8.h"

#include <array>

namespace velmoria {
namespace {

// 0x80 .. 0x9F; the rest of the page is Latin-1. The five unassigned bytes
// stand for themselves.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Each byte's UTF-8 form, worked out once: one to three bytes.
struct Encoded {
    // Length in bytes, from 1 to 3; unused slots of bytes stay zero.
    unsigned char size;
    char bytes[3];
};

// No entry of kHigh reaches U+10000, so three bytes are enough. Byte 0xE9, for one, is U+00E9 and
// gives 0xC3 0xA9.
constexpr std::array<Encoded, 256> kEncoded = [] {
    std::array<Encoded, 256> table{};
    for (std::size_t b = 0; b < table.size(); ++b) {
        const char32_t c = b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : static_cast<char32_t>(b);
        Encoded& e = table[b];
        if (c < 0x80) {
            e = {1, {static_cast<char>(c), 0, 0}};
        } else if (c < 0x800) {
            e = {2, {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)), 0}};
        } else {
            e = {3,
                 {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                  static_cast<char>(0x80 | (c & 0x3F))}};
        }
    }
    return table;
}();

// The code point of the valid UTF-8 sequence at text[pos], moving pos past
// it; nullopt for anything else (overlong forms, surrogates, past U+10FFFF,
// cut short).
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& pos) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = at(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    char32_t c = 0;
    // Continuation bytes used as a lead, 0xC0 and 0xC1 (which could only begin overlong forms),
    // and leads from 0xF5 up (which would pass U+10FFFF) all fall to the nullopt branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
        // The second byte's range carries the remaining checks. After 0xE0 it must be at least
        // 0xA0, so the form is not overlong; after 0xED it must be at most 0x9F, which keeps out
        // the surrogates.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
        // After 0xF0, a floor of 0x90 keeps four-byte forms from being overlong; after 0xF4, a
        // ceiling of 0x8F stops at U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return std::nullopt;
    }
    // The length test comes first, so at(pos + 1) is never read past the end. pos must be before
    // the end on entry.
    if (text.size() - pos < length || at(pos + 1) < low || at(pos + 1) > high) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char b = at(pos + i);
        if (b < 0x80 || b > 0xBF) {
            return std::nullopt;
        }
        // Each continuation byte adds six payload bits: for C3 A9, c starts at 3, then (3 << 6) |
        // 0x29 gives 0xE9.
        c = (c << 6) | (b & 0x3F);
    }
    pos += length;
    return c;
}

} // namespace

char32_t Cp1252CodePoint(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : static_cast<char32_t>(byte);
}

std::optional<unsigned char> Cp1252ByteOf(char32_t c) {
    // Code points from 0x80 to 0x9F have a byte only through the table. The five unassigned bytes
    // come back this way, and others, such as U+0080, have none.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return static_cast<unsigned char>(c);
    }
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == c) {
            return static_cast<unsigned char>(0x80 + i);
        }
    }
    return std::nullopt;
}

void AppendCp1252AsUtf8(std::string& out, std::string_view bytes) {
    for (const char b : bytes) {
        const Encoded& e = kEncoded[static_cast<unsigned char>(b)];
        out.append(e.bytes, e.size);
    }
}

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    // Each byte gives at least one output byte, so the input size is the least the output needs.
    out.reserve(bytes.size());
    AppendCp1252AsUtf8(out, bytes);
    return out;
}

std::optional<std::string> Utf8ToCp1252(std::string_view text) {
    std::string bytes;
    // Each character yields one byte from at least one input byte, so the output never exceeds the
    // input.
    bytes.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::optional<char32_t> c = DecodeUtf8(text, pos);
        // The first bad sequence or unmapped character ends the whole conversion.
        if (!c) {
            return std::nullopt;
        }
        const std::optional<unsigned char> b = Cp1252ByteOf(*c);
        if (!b) {
            return std::nullopt;
        }
        bytes += static_cast<char>(*b);
    }
    return bytes;
}

void AppendUtf8(std::string& out, char32_t c) {
    // The encoding length goes by range: 1 byte below 0x80, 2 below 0x800, 3 below 0x10000, and 4
    // otherwise.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace velmoria
