// Program names as a process shows them, Unix or Windows spelled.

#include "games/linux/ProgramNames.h"

namespace velmoria::games::running {

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

bool EndsWithExe(std::string_view name) {
    return name.size() > 4 && Lower(name.substr(name.size() - 4)) == ".exe";
}

// A Windows command line written as one string, up to the end of its ".exe".
std::string_view ProgramPart(std::string_view path) {
    const std::string lower = Lower(path);
    if (const std::size_t exe = lower.find(".exe "); exe != std::string::npos) {
        return path.substr(0, exe + 4);
    }
    return path;
}

// The last part of a Unix or Windows path, of the program part alone.
std::string_view ProgramFileName(std::string_view path) {
    path = ProgramPart(path);
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool IsWindowsPath(std::string_view path) {
    return path.size() >= 3 &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
           path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

bool StartsWith(std::string_view text, std::string_view head) {
    return text.substr(0, head.size()) == head;
}

} // namespace velmoria::games::running
