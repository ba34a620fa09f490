/*
 * Remembers the folder a save was last opened from in the editor's own INI settings file, and
 * picks the folder the Open dialog starts in. OpenFolderStore reads the file line by line for the
 * key in its section, and writes it back by replacing or adding only that line, the whole file
 * written anew and renamed over the old. IniValueText and IniValueOfText escape and unescape a
 * value as QSettings writes one. OpenQuestion gathers the game's profile folders, the remembered
 * folder and a found save, and StartFolder chooses among them.
 */
#include "session/OpenFolder.h"

#include "games/SaveFinder.h"
#include "platform/File.h"
#include "platform/Folder.h"
#include "platform/KnownFolders.h"
#include "platform/SystemError.h"

#include <cstdint>
#include <exception>
#include <system_error>
#include <utility>

namespace velmoria {
namespace {

namespace fs = std::filesystem;

// A settings file of the editor's own is a few lines; anything far larger is
// not one, and is not read into memory.
constexpr std::uint64_t kMaxEditorSettingsSize = 1 << 20;

// Only spaces and tabs count as blanks; a CR is also dropped at the end, for lines read from a CR
// LF file.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// Splits at LF and drops one CR before it; a final LF adds no empty line, so "a\n\nb\n" gives "a",
// "" and "b", and empty text gives no lines.
std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.emplace_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool IsSection(std::string_view line) {
    const std::string_view t = Trimmed(line);
    return !t.empty() && t.front() == '[';
}

bool IsSectionNamed(std::string_view line, std::string_view name) {
    // Blanks may surround the brackets but not stand inside them, and the name compares byte for
    // byte, letter case included.
    const std::string_view t = Trimmed(line);
    return t.size() == name.size() + 2 && t.front() == '[' && t.back() == ']' &&
           t.substr(1, name.size()) == name;
}

// The value of key when line sets it.
std::optional<std::string_view> ValueOf(std::string_view line, std::string_view key) {
    // The key is the text before the first "=", trimmed; the value after it is returned untrimmed,
    // and IniValueOfText trims it.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || Trimmed(line.substr(0, equals)) != key) {
        return std::nullopt;
    }
    return line.substr(equals + 1);
}

// Three bytes at most suffice: IniValueOfText stops reading digits once the code reaches 0x1000,
// so it never passes 0xFFFF; for example 0xE9 gives the bytes C3 A9.
void PutUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A missing, unreadable or oversized file reads as none; the size is checked before ReadAll, so a
// large file is never loaded.
std::optional<std::string> ReadSettings(const fs::path& file) {
    try {
        const platform::File settings = platform::OpenForReading(file);
        if (settings.Size() >= kMaxEditorSettingsSize) {
            return std::nullopt;
        }
        return settings.ReadAll();
    } catch (const platform::SystemError&) {
        return std::nullopt;
    }
}

// The whole file written anew beside the old and renamed over it, so a
// write cut short leaves the old settings.
void WriteSettings(const fs::path& file, std::string_view text) {
    const fs::path folder = file.parent_path();
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    const platform::Folder at = platform::Folder::Open(folder);
    std::string temporary;
    platform::File written = at.CreateTemporary(".editor.ini.", 8, temporary);
    try {
        written.WriteAll(text);
        at.RenameOver(written, temporary, at, platform::PathText(file.filename()));
    } catch (...) {
        written.Close();
        try {
            at.UnlinkFile(temporary);
        } catch (const platform::SystemError&) {
        }
        throw;
    }
}

fs::path DefaultSettingsFile() {
    // An empty path when the user's config folder cannot be found: the store then neither reads
    // nor writes.
    try {
        return platform::UserConfigFolder() / "velmoria-editor" / "editor.ini";
    } catch (const platform::SystemError&) {
        return {};
    }
}

} // namespace

std::string IniValueText(std::string_view value) {
    std::string out;
    bool quoted = false;
    // After \0 or \xHH a hex digit would be read as part of the escape.
    bool escapeNextHexDigit = false;
    // A value starting with "@" gets a second one, which IniValueOfText strips again, so "@x" is
    // written "@@x".
    if (!value.empty() && value.front() == '@') {
        out += '@';
    }
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        // A separator anywhere makes the whole value quoted at the end, so a;b is written in
        // double quotes.
        if (c == ';' || c == ',' || c == '=') {
            quoted = true;
        }
        // A reader would take a hex digit right after an escape into it, so that digit is written
        // as its own \xHH; continue skips the reset, so a whole run of digits is escaped. Example:
        // byte 0x01 then "2" becomes \x1\x32.
        if (escapeNextHexDigit && HexDigit(ch) >= 0) {
            out += "\\x";
            out += "0123456789abcdef"[c >> 4];
            out += "0123456789abcdef"[c & 0xF];
            continue;
        }
        escapeNextHexDigit = false;
        switch (c) {
        case '\0':
            out += "\\0";
            escapeNextHexDigit = true;
            break;
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        case '"':
        case '\\':
            out += '\\';
            out += ch;
            break;
        default:
            if (c <= 0x1F) {
                out += "\\x";
                if (c >= 0x10) {
                    out += '1';
                }
                out += "0123456789abcdef"[c & 0xF];
                escapeNextHexDigit = true;
            } else {
                out += ch; // UTF-8 as it is, as QSettings writes it
            }
        }
    }
    // Blanks at either end would be trimmed on reading, so they too force quotes.
    if (quoted || (!out.empty() && (out.front() == ' ' || out.back() == ' '))) {
        out = '"' + out + '"';
    }
    return out;
}

std::string IniValueOfText(std::string_view text) {
    text = Trimmed(text);
    std::string out;
    // Every unescaped double quote is dropped wherever it stands; a backslash at the very end is
    // kept as it is.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '"') {
            continue; // a quoted stretch only keeps its blanks and separators
        }
        if (ch != '\\' || i + 1 == text.size()) {
            out += ch;
            continue;
        }
        const char next = text[++i];
        switch (next) {
        case 'a':
            out += '\a';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'v':
            out += '\v';
            break;
        case 'x': {
            std::uint32_t c = 0;
            // At most four hex digits are read, as reading stops once the code reaches 0x1000; \x
            // with no digit gives a NUL byte, and a code of 0x80 or more is written as UTF-8.
            while (i + 1 < text.size() && HexDigit(text[i + 1]) >= 0 && c < 0x1000) {
                c = c * 16 + static_cast<std::uint32_t>(HexDigit(text[++i]));
            }
            PutUtf8(out, c);
            break;
        }
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7': {
            std::uint32_t c = static_cast<std::uint32_t>(next - '0');
            // Octal digits are read on while the code is below 0x1000, so \0 alone gives a NUL
            // byte and \101 gives "A".
            while (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7' && c < 0x1000) {
                c = c * 8 + static_cast<std::uint32_t>(text[++i] - '0');
            }
            PutUtf8(out, c);
            break;
        }
        default:
            out += next; // \\, \", \' and \? stand for themselves
        }
    }
    // Undoes IniValueText's doubled "@"; a single leading "@" stays.
    if (out.size() >= 2 && out[0] == '@' && out[1] == '@') {
        out.erase(0, 1);
    }
    return out;
}

OpenFolderStore::OpenFolderStore() : file_(DefaultSettingsFile()) {}

OpenFolderStore::OpenFolderStore(fs::path settingsFile) : file_(std::move(settingsFile)) {}

std::optional<fs::path> OpenFolderStore::Remembered() const {
    if (file_.empty()) {
        return std::nullopt;
    }
    const std::optional<std::string> text = ReadSettings(file_);
    if (!text) {
        return std::nullopt;
    }
    // Lines before any section are skipped; the first key line inside a section of that name wins,
    // and an empty value counts as none.
    bool inSection = false;
    for (const std::string& line : Lines(*text)) {
        if (IsSection(line)) {
            inSection = IsSectionNamed(line, kOpenFolderSection);
        } else if (inSection) {
            if (const std::optional<std::string_view> value = ValueOf(line, kOpenFolderKey)) {
                const std::string folder = IniValueOfText(*value);
                if (folder.empty()) {
                    return std::nullopt;
                }
                return platform::PathOfText(folder);
            }
        }
    }
    return std::nullopt;
}

void OpenFolderStore::RememberFolderOf(const fs::path& openedFile) const {
    if (file_.empty()) {
        return;
    }
    // Remembering is best effort: a file or path error leaves the old settings and is not
    // reported.
    try {
        // Example: a relative "saves/a.sav" is made absolute against the working folder and
        // normalized, and its parent folder "saves" is kept.
        const fs::path folder = fs::absolute(openedFile).lexically_normal().parent_path();
        const std::string line =
            std::string(kOpenFolderKey) + "=" + IniValueText(platform::PathText(folder));
        const std::string old = ReadSettings(file_).value_or(std::string());
        std::vector<std::string> lines = Lines(old);
        // The key replaced where it stands, or added at the end of its
        // section, or a section of its own added: the rest stays as it was.
        std::size_t section = lines.size();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (IsSectionNamed(lines[i], kOpenFolderSection)) {
                section = i;
                break;
            }
        }
        if (section == lines.size()) {
            // A blank line separates the new section from the one before it, unless the file is
            // empty or already ends with a blank line.
            if (!lines.empty() && !Trimmed(lines.back()).empty()) {
                lines.emplace_back();
            }
            lines.push_back("[" + std::string(kOpenFolderSection) + "]");
            lines.push_back(line);
        } else {
            std::size_t end = section + 1;
            std::size_t lastSet = section;
            bool replaced = false;
            // The first key line in the section is overwritten in place; otherwise the line goes
            // after the section's last non-blank line, so blank lines stay before the next
            // section. Example: [S], a=1, blank, [T] gets the key at index 2.
            for (; end < lines.size() && !IsSection(lines[end]); ++end) {
                if (ValueOf(lines[end], kOpenFolderKey)) {
                    lines[end] = line;
                    replaced = true;
                    break;
                }
                if (!Trimmed(lines[end]).empty()) {
                    lastSet = end;
                }
            }
            if (!replaced) {
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastSet + 1), line);
            }
        }
        std::string text;
        // Lines are joined with LF endings, so a CR LF file differs from the text read and is
        // written as LF.
        for (const std::string& l : lines) {
            text += l;
            text += '\n';
        }
        // Nothing is written when the folder is already remembered exactly so.
        if (text != old) {
            WriteSettings(file_, text);
        }
    } catch (const platform::SystemError&) {
    } catch (const fs::filesystem_error&) {
    }
}

fs::path StartFolder(const std::optional<fs::path>& remembered, const fs::path& newestSave,
                     const std::vector<fs::path>& places, const fs::path& home) {
    std::error_code missing;
    // Order: a remembered folder that still exists, the folder of newestSave, the first place
    // offered, then home, which may be empty for the dialog's own choice.
    if (remembered && !remembered->empty() && fs::is_directory(*remembered, missing)) {
        return *remembered;
    }
    if (!newestSave.empty()) {
        return fs::absolute(newestSave, missing).parent_path();
    }
    if (!places.empty()) {
        return places.front();
    }
    return home;
}

OpenFileQuestion OpenQuestion(const OpenFolderStore& store) {
    const games::SearchRoots roots = games::SearchRootsFromEnvironment();
    const std::vector<games::ProfilesFolder> folders = games::FindProfilesFolders(roots);
    OpenFileQuestion question;
    for (const games::ProfilesFolder& folder : folders) {
        question.places.push_back(folder.path);
    }
    const std::optional<fs::path> remembered = store.Remembered();
    std::error_code missing;
    fs::path newest;
    // Saves are listed only when the remembered folder cannot be used, as StartFolder would not
    // look at newestSave otherwise; the first save ListSaves returns is passed as newestSave.
    if (!remembered || !fs::is_directory(*remembered, missing)) {
        const std::vector<games::FoundSave> saves = games::ListSaves(folders, roots);
        if (!saves.empty()) {
            newest = saves.front().path;
        }
    }
    fs::path home;
    try {
        home = platform::HomeFolder();
    } catch (const platform::SystemError&) {
        // No home to fall back on: the dialog's own choice.
    }
    question.folder = StartFolder(remembered, newest, question.places, home);
    return question;
}

} // namespace velmoria
