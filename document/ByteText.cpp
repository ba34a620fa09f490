/*
 * Trims and case-folds 8-bit text. Two 256-entry tables, built on first use, map each Windows-1252
 * byte to its upper and lower case. The case functions and EqualsIgnoreCase read those tables,
 * while LowerAscii changes only A to Z.
 */
#include "document/ByteText.h"

#include <array>

namespace velmoria {
namespace {

// Space and every control byte below it count as blank.
bool IsBlank(unsigned char c) {
    return c <= 32;
}

struct CaseMaps {
    std::array<unsigned char, 256> upper{};
    std::array<unsigned char, 256> lower{};
    CaseMaps() {
        for (int i = 0; i < 256; ++i) {
            // Every byte starts mapped to itself, so bytes with no case pair come back unchanged.
            upper[i] = lower[i] = static_cast<unsigned char>(i);
        }
        auto pair = [this](int up, int low) {
            upper[low] = static_cast<unsigned char>(up);
            lower[up] = static_cast<unsigned char>(low);
        };
        for (int c = 'A'; c <= 'Z'; ++c) {
            pair(c, c + 32);
        }
        pair(0x8A, 0x9A); // S with caron
        pair(0x8C, 0x9C); // OE ligature
        pair(0x8E, 0x9E); // Z with caron
        pair(0x9F, 0xFF); // Y with diaeresis
        // Capitals 0xC0 to 0xDE pair with the byte 32 above them. 0xDF is the target of no pair,
        // so it stays itself in both tables.
        for (int c = 0xC0; c <= 0xDE; ++c) {
            if (c != 0xD7) { // multiplication sign has no case
                pair(c, c + 32);
            }
        }
    }
};

const CaseMaps& Maps() {
    // A function-local static is built on the first call, and C++ runs that build once even across
    // threads.
    static const CaseMaps maps;
    return maps;
}

} // namespace

std::string_view Trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(static_cast<unsigned char>(text[begin]))) {
        ++begin;
    }
    // When every byte is blank, the first loop has already reached end, and an empty view at that
    // point comes back.
    while (end > begin && IsBlank(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    return text.substr(begin, end - begin);
}

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
    return out;
}

unsigned char UpperCp1252(unsigned char c) {
    return Maps().upper[c];
}
unsigned char LowerCp1252(unsigned char c) {
    return Maps().lower[c];
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    const CaseMaps& maps = Maps();
    // Both sides go through the upper table, so 'e' and 'E' compare equal, as do 0xE9 and 0xC9.
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (maps.upper[static_cast<unsigned char>(a[i])] !=
            maps.upper[static_cast<unsigned char>(b[i])]) {
            return false;
        }
    }
    return true;
}

} // namespace velmoria
