/*
 * Builds the editor's fixed UTF-8 texts from kProductName and the text passed in; every function
 * is a plain string transform with no shared state.
 */
#include "session/EditorTexts.h"

namespace velmoria {

std::string_view EditorVersion() {
    return VELMORIA_VERSION;
}

std::vector<std::string> OpeningLogLines() {
    return {std::string(kProductName) + " " + std::string(EditorVersion()), "By Edda Marrow",
            "https://www.marrowsoft.example/velmoria"};
}

// Example: "VelEdit.Exe" is cut at its first dot to "VelEdit", then lowered from the second byte
// on to "Veledit"; with no dot, find gives npos and the whole name is kept.
std::string ApplicationTitle(std::string_view programFileName) {
    std::string name(programFileName.substr(0, programFileName.find('.')));
    // Only A-Z: the same on every system and in every locale, and a UTF-8
    // sequence is never cut, as every byte of one is above 0x7F.
    for (std::size_t i = 1; i < name.size(); ++i) {
        if (name[i] >= 'A' && name[i] <= 'Z') {
            name[i] = static_cast<char>(name[i] - 'A' + 'a');
        }
    }
    return name;
}

std::string ErrorReportText(std::string_view message) {
    std::string shown(message);
    // Bytes above 0x7F also sort above ".", so a message ending in a UTF-8 character gains a full
    // stop too; an empty message stays empty.
    if (!shown.empty() && static_cast<unsigned char>(shown.back()) > '.') {
        shown += '.';
    }
    return shown;
}

std::string MessageBoxText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    // A CR LF pair and a lone CR each become one LF; the LF after a CR is skipped so the pair does
    // not break the line twice.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            shown += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            shown += text[i];
        }
    }
    return shown;
}

std::string SaveChangesQuestion(std::string_view shownFileName, std::string_view before) {
    std::string question = "Save changes to \"";
    question += shownFileName;
    question += "\" before ";
    question += before;
    question += '?';
    return question;
}

std::string WindowTitle() {
    return std::string(kProductName);
}

std::string WindowTitle(std::string_view shownFileName, std::string_view unsavedMark) {
    std::string title(shownFileName);
    title += unsavedMark;
    title += " - ";
    title += kProductName;
    return title;
}

} // namespace velmoria
