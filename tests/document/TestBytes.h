#pragma once
// Small helpers for building save files in tests.

#include <string>
#include <string_view>
#include <vector>

namespace velmoria::testing {

// A string literal that may hold NUL bytes.
template <std::size_t N> std::string Bytes(const char (&text)[N]) {
    return std::string(text, N - 1);
}

inline std::string Prefix() {
    return std::string(8, '\0');
}

// Eight zero bytes, then the lines each ended by `lineBreak`.
inline std::string SaveBytes(const std::vector<std::string>& lines,
                             std::string_view lineBreak = "\n") {
    std::string out = Prefix();
    for (const std::string& line : lines) {
        out += line;
        out += lineBreak;
    }
    return out;
}

// The seven header lines of an ordinary save resuming at CABH.
inline std::vector<std::string> Header(std::string name = "Slot 1 - 3:25",
                                       std::string level = "CABH") {
    return {std::move(name), std::move(level), "h2", "h3", "h4", "h5", "h6"};
}

inline std::vector<std::string> Join(std::vector<std::string> a,
                                     const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every byte from 1 to 255 except CR, LF and the ones given.
inline std::string AllBytesExcept(std::string_view also = {}) {
    std::string out;
    for (int c = 1; c <= 255; ++c) {
        const char ch = static_cast<char>(c);
        if (ch != '\r' && ch != '\n' && also.find(ch) == std::string_view::npos) {
            out += ch;
        }
    }
    return out;
}

} // namespace velmoria::testing
