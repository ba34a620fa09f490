// The mounts /proc/self/mountinfo lists, and what they tell: the other
// paths a file has here, and whether /proc hides other users' processes.

#include "games/linux/MountTable.h"

#include "games/linux/FolderLookup.h"
#include "platform/ProcFiles.h"

#include <algorithm>

namespace velmoria::games::running {
namespace fs = std::filesystem;
namespace {

// mountinfo writes a space, tab, line break and backslash as \ooo.
std::string Unescaped(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '7' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
            field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                     (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

} // namespace

std::vector<Mount> ReadMounts() {
    std::vector<Mount> mounts;
    const std::string text = platform::ReadProcFile("/proc/self/mountinfo").text;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        std::vector<std::string_view> fields;
        for (std::size_t at = 0; at <= line.size();) {
            const std::size_t space = std::min(line.find(' ', at), line.size());
            fields.push_back(line.substr(at, space - at));
            at = space + 1;
        }
        // id parent major:minor root point options [optional...] - type source options
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 4) {
            continue;
        }
        mounts.push_back({std::string(fields[2]), Unescaped(fields[3]), Unescaped(fields[4]),
                          std::string(dash[1]), std::string(dash[3])});
    }
    return mounts;
}

// The same file reached through the other mounts of its file system: a
// save in a bind mount of Profiles is also at the path Profiles has in its
// prefix, when that is mounted here too.
std::vector<fs::path> OtherMountSpellings(const fs::path& resolved,
                                          const std::vector<Mount>& mounts) {
    const fs::path folder = resolved.parent_path();
    const Mount* holder = nullptr;
    for (const Mount& m : mounts) {
        // The later of two at one point is on top.
        if (IsWithin(folder, m.point) &&
            (!holder || std::distance(m.point.begin(), m.point.end()) >=
                            std::distance(holder->point.begin(), holder->point.end()))) {
            holder = &m;
        }
    }
    std::vector<fs::path> spellings;
    if (!holder) {
        return spellings;
    }
    const fs::path inFileSystem =
        (holder->root / folder.lexically_relative(holder->point)).lexically_normal();
    for (const Mount& m : mounts) {
        if (&m == holder || m.device != holder->device || !IsWithin(inFileSystem, m.root)) {
            continue;
        }
        const fs::path there =
            (m.point / inFileSystem.lexically_relative(m.root)).lexically_normal() /
            resolved.filename();
        if (there != resolved &&
            std::find(spellings.begin(), spellings.end(), there) == spellings.end()) {
            spellings.push_back(there);
        }
    }
    return spellings;
}

// Whether /proc is mounted to hide other users' processes.
bool ProcHidesOthers(const std::vector<Mount>& mounts) {
    for (auto m = mounts.rbegin(); m != mounts.rend(); ++m) {
        if (m->point == "/proc" && m->type == "proc") {
            const std::size_t at = m->options.find("hidepid=");
            if (at == std::string::npos) {
                return false;
            }
            const std::string value = m->options.substr(at + 8, m->options.find(',', at) - at - 8);
            return value != "0" && value != "off";
        }
    }
    return false;
}

} // namespace velmoria::games::running
