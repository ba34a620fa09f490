/*
 * Builds save bytes: eight NUL bytes, then each line followed by the chosen break. Header puts
 * five fixed lines after the name and level.
 */
#include "tests/support/SaveBuilder.h"

#include <utility>

namespace velmoria::testing {

std::string Prefix() {
    return std::string(8, '\0');
}

std::vector<std::string> Header(std::string name, std::string level) {
    return {std::move(name), std::move(level), "h2", "h3", "h4", "h5", "h6"};
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string SaveBytes(const std::vector<std::string>& lines, std::string_view lineBreak) {
    std::string out = Prefix();
    for (const std::string& line : lines) {
        out += line;
        out += lineBreak;
    }
    return out;
}

std::string AllBytesExcept(std::string_view also) {
    std::string out;
    // Starts at 1, so 0 is left out; with also empty this gives 253 bytes, which is 255 minus CR
    // and LF.
    for (int c = 1; c <= 255; ++c) {
        const char ch = static_cast<char>(c);
        if (ch != '\r' && ch != '\n' && also.find(ch) == std::string_view::npos) {
            out += ch;
        }
    }
    return out;
}

} // namespace velmoria::testing
