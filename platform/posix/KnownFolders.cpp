/*
 * Finds the user's home, data and config folders from the environment and the password database,
 * and the running program's file through /proc. An environment value is used only when it is set,
 * non-empty and absolute; otherwise the home folder is the fallback. RegistryPath and
 * ProgramsFolders always return nothing.
 */
#include "platform/KnownFolders.h"

#include "platform/SystemError.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace velmoria::platform {
namespace {

// "/home/u/" and "/home//u" are the folder "/home/u".
std::filesystem::path Cleaned(const std::filesystem::path& path) {
    // lexically_normal folds "//" and "." but leaves a trailing "/" as an empty filename, which
    // parent_path drops; "/" alone has no relative path and stays.
    std::filesystem::path clean = path.lexically_normal();
    if (!clean.has_filename() && clean.has_relative_path()) {
        clean = clean.parent_path();
    }
    return clean;
}

} // namespace

std::optional<std::filesystem::path> RegistryPath(RegistryRoot, const wchar_t*, const wchar_t*) {
    return std::nullopt;
}

std::optional<std::filesystem::path> PathFromEnvironment(const char* name) {
    // An unset variable and one set to nothing both give nullopt.
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::filesystem::path(value);
}

std::filesystem::path HomeFolder() {
    // A relative HOME would put the user's files wherever the program runs.
    if (const auto home = PathFromEnvironment("HOME"); home && home->is_absolute()) {
        return Cleaned(*home);
    }
    // sysconf may answer -1 when there is no limit; 16384 bytes serve then, doubled on each ERANGE
    // until the entry fits.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    int error = 0;
    while ((error = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found)) ==
           ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    // error is 0 when the user has no entry, which turns into the NotFound error; a pw_dir not
    // starting with "/" is refused the same way.
    if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
        throw error != 0 ? SystemError(error)
                         : SystemError(ENOENT, ErrorKind::NotFound, "This user has no home folder");
    }
    return Cleaned(found->pw_dir);
}

std::filesystem::path UserDataFolder() {
    // Kept as given, as the XDG rules ask, so the folder's name is the one
    // other programs of this user see.
    if (const auto data = PathFromEnvironment("XDG_DATA_HOME"); data && data->is_absolute()) {
        return *data;
    }
    // Reached when XDG_DATA_HOME is unset, empty or relative.
    return HomeFolder() / ".local" / "share";
}

std::filesystem::path UserConfigFolder() {
    if (const auto config = PathFromEnvironment("XDG_CONFIG_HOME");
        config && config->is_absolute()) {
        return *config;
    }
    return HomeFolder() / ".config";
}

std::vector<std::filesystem::path> ProgramsFolders() {
    return {};
}

std::filesystem::path ProgramFile() {
    std::error_code error;
    // Needs /proc mounted; the path is the kernel's name for the running binary.
    std::filesystem::path file = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        throw SystemError(error.value());
    }
    return file;
}

std::filesystem::path ProgramFolder() {
    return ProgramFile().parent_path();
}

} // namespace velmoria::platform
