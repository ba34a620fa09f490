#pragma once
// Saves built from their lines: the zero prefix, the seven header lines and
// the entries. The header's layout lives here and nowhere else.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmoria::testing {

// A string literal that may hold NUL bytes.
template <std::size_t N> std::string Bytes(const char (&text)[N]) {
    return std::string(text, N - 1);
}

// The eight zero bytes every save starts with.
std::string Prefix();

// The seven header lines: the save's name, its level, five more.
std::vector<std::string> Header(std::string name = "Slot 1 - 3:25", std::string level = "CABH");

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b);

// The prefix, then the lines each ended by lineBreak.
std::string SaveBytes(const std::vector<std::string>& lines, std::string_view lineBreak = "\n");

// Every byte from 1 to 255 except CR, LF and the ones given.
std::string AllBytesExcept(std::string_view also = {});

} // namespace velmoria::testing
