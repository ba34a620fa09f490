#pragma once
// File times a 64-bit count of nanoseconds since 1970 cannot hold (it
// reaches 1677-09-21 to 2262-04-11), set on files for the listings' tests,
// and a folder on a file system that keeps them: ext4 keeps 1901 to 2446
// only, tmpfs every 64-bit second.

#include <QDir>
#include <QTemporaryDir>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace velmoria::testing {

inline constexpr time_t kYear1600 = -11676096000; // 1600-01-01 00:00:00 UTC
inline constexpr time_t kYear2023 = 1700000000;   // 2023-11-14 22:13:20 UTC
inline constexpr time_t kYear2300 = 10413792000;  // 2300-01-01 00:00:00 UTC
inline constexpr time_t kYear3000 = 32503680000;  // 3000-01-01 00:00:00 UTC

// Sets the file's last-write time; true when the file system kept it exactly.
inline bool SetModified(const std::string& path, time_t seconds, long nanoseconds = 0) {
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
    struct stat st {};
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 && ::stat(path.c_str(), &st) == 0 &&
           st.st_mtim.tv_sec == seconds && st.st_mtim.tv_nsec == nanoseconds;
}

// A new empty folder whose file system keeps every one of times: one in
// the usual temporary folder, else one in /dev/shm; null when neither does.
inline std::unique_ptr<QTemporaryDir> FolderKeepingTimes(const std::vector<time_t>& times) {
    for (const QString& base : {QDir::tempPath(), QStringLiteral("/dev/shm")}) {
        auto dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/velmoria-times-XXXXXX"));
        if (!dir->isValid()) {
            continue;
        }
        const std::string probe = dir->filePath(QStringLiteral("probe")).toStdString();
        bool kept = ::close(::open(probe.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600)) == 0;
        for (const time_t t : times) {
            kept = kept && SetModified(probe, t);
        }
        ::unlink(probe.c_str());
        if (kept) {
            return dir;
        }
    }
    return nullptr;
}

} // namespace velmoria::testing
