#include "document/VisibleCharacter.h"

#include <algorithm>
#include <iterator>

namespace velmoria {
namespace {

struct CodePointRange {
    char32_t first;
    char32_t last;
};

// Made from the Unicode character database by scripts/make-invisible-table,
// so the unassigned code points are known without a library or a table of
// the system's, the same on Linux and Windows.
constexpr CodePointRange kInvisible[] = {
#include "document/InvisibleCharacters.inc"
};

} // namespace

bool IsVisibleCharacter(char32_t c) {
    if (c > 0x10FFFF) {
        return false;
    }
    const auto after = std::upper_bound(
        std::begin(kInvisible), std::end(kInvisible), c,
        [](char32_t code, const CodePointRange& range) { return code < range.first; });
    return after == std::begin(kInvisible) || std::prev(after)->last < c;
}

} // namespace velmoria
