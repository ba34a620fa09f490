/*
 * Whole-file reads, writes and folder listings through POSIX calls; the QString overloads encode
 * the path with QFile::encodeName and hand it to the std::string ones.
 */
#include "tests/support/Files.h"

#include <QFile>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmoria::testing {

std::string ReadFile(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a regular file is read; folders and absent paths give
    // "<missing>", just as a failed open does.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return "<missing>";
    }
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        return "<missing>";
    }
    std::string out;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) {
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

std::string ReadFile(const QString& path) {
    return ReadFile(QFile::encodeName(path).toStdString());
}

bool WriteFile(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        return false;
    }
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the loop resumes at done; a return of zero or less
    // fails and leaves a partial file.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0;
}

bool WriteFile(const QString& path, std::string_view bytes) {
    return WriteFile(QFile::encodeName(path).toStdString(), bytes);
}

std::vector<std::string> ListFolder(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(path.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(d);
    }
    // Sorted because readdir's order depends on the file system; a folder that cannot be opened
    // gives an empty list.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace velmoria::testing
