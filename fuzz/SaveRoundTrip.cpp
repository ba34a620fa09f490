// Any bytes: reading never crashes; an accepted save written and read again
// holds the same entries, and writing it again gives the same bytes.

#include "fuzz/FuzzCheck.h"
#include "fuzz/SaveEntries.h"

#include <cstddef>
#include <cstdint>

using namespace velmoria;
using velmoria::fuzz::Require;

// Reading comes first, and any refused input ends the run right there. Everything after it works
// on a save that was accepted, and checks it against the same save written out and read back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    SaveDocument first;
    // A refused open must leave the document empty, so no half-read entries or save name can leak
    // out of a failed read.
    if (first.OpenBytes(input) != OpenResult::Accepted) {
        Require(first.Tree().Count() == 0 && first.SaveName().empty(),
                "a refused file left entries behind");
        return 0;
    }
    // An accepted save must begin with eight zero bytes. The size check runs first so that the
    // loop never reads past data.
    Require(size >= 8, "accepted a file shorter than the prefix");
    for (std::size_t i = 0; i < 8; ++i) {
        Require(data[i] == 0, "accepted a non-zero prefix");
    }
    for (NodeId k = first.Tree().First(); k != kNoNode; k = first.Tree().Next(k)) {
        Require(first.Tree().ComposeLine(k) == first.Tree().RawLine(k),
                "an unedited entry is not written as read");
    }
    // A negative level index is set to 0 before writing. The header check later compares against
    // first after this change, so the reread level must match the new value.
    if (first.LevelIndex() < 0) {
        first.SetLevelIndex(0);
    }
    // The piece size, 1 to 61, is taken from the input. For example, size 100 gives 1 + 100 % 61 =
    // 40. The second write below uses 4096, so the idempotence check also shows that piece size
    // does not change the output.
    const std::string written = fuzz::Written(first, 1 + size % 61);
    Require(written.size() >= 8 && written.compare(0, 8, std::string(8, '\0')) == 0,
            "written file lacks the zero prefix");
    Require(written.back() == '\n', "written file does not end with a line break");
    Require(written.find('\r') == std::string::npos, "written file holds a CR");
    // The search starts at offset 8 so that the zero prefix itself is not counted.
    Require(written.find('\0', 8) == std::string::npos, "written body holds a NUL");

    SaveDocument second;
    Require(second.OpenBytes(written) == OpenResult::Accepted, "written file is refused");
    fuzz::RequireSameHeader(first, second);
    fuzz::RequireSameEntries(first, second);
    Require(fuzz::Written(second, 4096) == written, "writing is not idempotent");
    return 0;
}
