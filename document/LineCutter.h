#pragma once
// Cutting 8-bit text into lines: CR LF, a lone CR and a lone LF each end a
// line, the first NUL ends the text, a final break adds no empty line.

#include <cstddef>
#include <string_view>
#include <vector>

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

} // namespace velmoria
