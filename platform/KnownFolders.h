#pragma once
// The folders the system names for this user and this program.

#include <filesystem>
#include <optional>
#include <vector>

namespace velmoria::platform {

// The user's home: HOME when it is an absolute path, else the one the user
// database gives. On Windows the profile folder (FOLDERID_Profile), HOME
// not looked at. Throws SystemError when there is none.
std::filesystem::path HomeFolder();

// Where programs keep the user's data: XDG_DATA_HOME when it is an absolute
// path, else ~/.local/share; on Windows the local application data
// (FOLDERID_LocalAppData), so backups live in
// %LOCALAPPDATA%\velmoria-editor\backups.
std::filesystem::path UserDataFolder();

// Where programs keep the user's settings: XDG_CONFIG_HOME when it is an
// absolute path, else ~/.config; on Windows the local application data
// (FOLDERID_LocalAppData). The places Qt's GenericConfigLocation names, so
// the editor's own settings are found whichever window wrote them.
std::filesystem::path UserConfigFolder();

// The folders programs are installed in, no two the same: on Windows
// Program Files and Program Files (x86), as far as the system names them;
// none on POSIX, which has no such place.
std::vector<std::filesystem::path> ProgramsFolders();

// The running program's own file, links followed, and the folder it is in.
std::filesystem::path ProgramFile();
std::filesystem::path ProgramFolder();

// The registry's two roots a program's install records itself in.
enum class RegistryRoot { CurrentUser, LocalMachine };

// A text value of the registry (REG_SZ, or REG_EXPAND_SZ expanded) as a
// path: the value named value of key below root, read in the 32-bit view
// first (where a 32-bit installer writes below HKEY_LOCAL_MACHINE), then in
// the 64-bit one. Nothing when it is missing, empty or no text, and always
// nothing on POSIX, which has no registry.
std::optional<std::filesystem::path> RegistryPath(RegistryRoot root, const wchar_t* key,
                                                  const wchar_t* value);

// An environment variable as a path, empty ones as missing.
std::optional<std::filesystem::path> PathFromEnvironment(const char* name);

} // namespace velmoria::platform
