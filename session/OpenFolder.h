#pragma once
// Where the Open dialog starts, and the folder it remembers between runs.
// Both windows ask the same: the folder of the file opened last (in this run
// or an earlier one) while it is there; else the folder of the newest save
// found in the game's folders; else the first of those folders; else the
// home folder.

#include "session/EditorDialogs.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmoria {

// The editor's own settings, apart from the task settings beside the
// program: velmoria-editor/editor.ini in the user's config folder
// (platform::UserConfigFolder), never beside the program. The file is the
// INI file Qt's QSettings reads and writes, so a folder remembered by one
// window, or by an older editor, is the other's too.
class OpenFolderStore {
public:
    // The store in the user's config folder; none is kept where that folder
    // cannot be told.
    OpenFolderStore();
    explicit OpenFolderStore(std::filesystem::path settingsFile);

    const std::filesystem::path& SettingsFile() const { return file_; }
    // The folder remembered, whether or not it is still there; none when
    // nothing is, or the file cannot be read.
    std::optional<std::filesystem::path> Remembered() const;
    // Remembers the folder the file opened is in. A start folder not kept
    // is no failure of the open: nothing to say.
    void RememberFolderOf(const std::filesystem::path& openedFile) const;

private:
    std::filesystem::path file_;
};

// The section and key of the remembered folder in the settings file.
inline constexpr std::string_view kOpenFolderSection = "Open";
inline constexpr std::string_view kOpenFolderKey = "LastFolder";

// The start folder by the rule above; newestSave is empty when no save was
// found, and a remembered folder that is no folder now is passed over.
std::filesystem::path StartFolder(const std::optional<std::filesystem::path>& remembered,
                                  const std::filesystem::path& newestSave,
                                  const std::vector<std::filesystem::path>& places,
                                  const std::filesystem::path& home);

// The Open dialog's question: the start folder, and the game's folders found
// from the environment for its side bar. The saves are looked for only when
// no remembered folder is there.
OpenFileQuestion OpenQuestion(const OpenFolderStore& store);

// A text value as QSettings writes it into an INI file, and back: quoted
// where it holds ",", ";" or "=" or starts or ends with a blank, "\" and
// "\"" escaped, control characters as escapes, a leading "@" doubled.
std::string IniValueText(std::string_view value);
std::string IniValueOfText(std::string_view text);

} // namespace velmoria
