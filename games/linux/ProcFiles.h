#pragma once
// Reading /proc: a file or a link, with the error that kept it from being
// read, so that a process this one may not look at is told from one that has
// gone.

#include <string>

namespace velmoria::games::running {

// A /proc file's bytes, or the error that kept them: EACCES or EPERM for a
// process this one may not look at, ENOENT or ESRCH for one that has gone.
struct ProcText {
    std::string text;
    int error = 0;
};

ProcText ReadProcFile(const std::string& path);
ProcText ReadLink(const std::string& path);
bool MayNotRead(int error);

} // namespace velmoria::games::running
