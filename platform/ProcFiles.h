#pragma once
// The files and links /proc shows of each process, read in one go (they
// claim a size of 0), with what kept a read short, so that a process this
// one may not look at is told from one that has gone. Not on Windows, which
// lists its processes through RunningPrograms.h.

#ifndef _WIN32

#include "platform/SystemError.h"

#include <filesystem>
#include <optional>
#include <string>

namespace velmoria::platform {

struct ProcText {
    std::string text; // what was read: all of it when there is no failure
    // Why the read stopped short: AccessDenied for a process this one may
    // not look at, NotFound or Other for one that has gone.
    std::optional<ErrorKind> failure;

    bool MayNotRead() const { return failure == ErrorKind::AccessDenied; }
};

// A /proc file's bytes (status, cmdline, environ, mountinfo); one of more
// than a few MiB, which no process's environment or command line reaches,
// is cut there.
ProcText ReadProcFile(const std::filesystem::path& path);

// Where a /proc link (exe, cwd, root, ns/mnt) leads, as its text.
ProcText ReadProcLink(const std::filesystem::path& path);

} // namespace velmoria::platform

#endif
