#include "cli/CommandSupport.h"
#include "cli/TextEscapes.h"
#include "document/LevelTable.h"
#include "document/LineCutter.h"

#include <cstring>

namespace velmoria::cli {
namespace {

std::string Plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

// Tells why a file is refused, by the same rules as opening it, and what
// opening it would quietly pass over.
int RunCheck(CommandContext& ctx) {
    const std::string& path = ctx.args.operands[0];
    const std::string shown = ShownPath(path);
    const std::string bytes = ReadInputBytes(path);
    auto refuse = [&](const std::string& why) {
        throw CommandFailure(shown + ": " + std::string(kRefusedMessage) + ": " + why);
    };
    if (bytes.size() < 8) {
        refuse("shorter than the 8-byte prefix (" + Plural(bytes.size(), "byte", "bytes") + ")");
    }
    for (std::size_t word = 0; word < 2; ++word) {
        if (std::memcmp(bytes.data() + 4 * word, "\0\0\0\0", 4) != 0) {
            refuse(std::string(word == 0 ? "the first" : "the second") +
                   " prefix word is not zero");
        }
    }
    const std::string_view body = std::string_view(bytes).substr(8);
    const std::string_view text = TextBeforeNul(body);
    std::size_t lines = 0;
    std::string_view levelCode;
    ForEachLine(text, [&](std::string_view line) {
        if (lines == 1) {
            levelCode = line;
        }
        ++lines;
    });
    if (lines < kHeaderLineCount) {
        refuse("fewer than seven lines (" + Plural(lines, "line", "lines") + ")");
    }

    std::ostream& out = ctx.out;
    out << shown << ": a valid saved game, " << Plural(lines - kHeaderLineCount, "entry", "entries")
        << '\n';
    if (LevelIndexOfCode(levelCode) < 0) {
        out << shown << ": unknown level code " << QuotedText(levelCode)
            << "; the editor asks for a level before saving\n";
    }
    if (text.size() < body.size()) {
        const std::size_t dropped = body.size() - text.size();
        out << shown << ": a NUL byte at offset " << 8 + text.size() << " ends the text; the "
            << Plural(dropped, "byte", "bytes")
            << " from it on are not read, and saving leaves them out\n";
    }
    return kExitOk;
}

} // namespace velmoria::cli
