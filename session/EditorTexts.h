#pragma once
// The editor's fixed texts and the small decisions both windows make alike:
// the product's name and version, the captions of its boxes and its window,
// how an error reads, what a row without a value shows. Texts are UTF-8; each
// window only converts them to its own strings.

#include <string>
#include <string_view>
#include <vector>

namespace velmoria {

// The answer to "save the unsaved changes?" before closing or opening
// another file; every way of leaving the question without one cancels.
enum class SaveChangesAnswer { Save, Discard, Cancel };

// The product's name: the window's title and the first words of its log.
inline constexpr std::string_view kProductName = "Velmoria Saved Game Editor";

// What the value box shows for an entry that holds no value.
inline constexpr std::string_view kNoValueText = "<No Value>";

// How long the open file must stay still before it is looked at again: a game
// writes a temporary file and renames it, a tool may write in pieces.
inline constexpr int kDiskSettleMs = 200;

// The version the build was made as, the one `--version` reports.
std::string_view EditorVersion();

// The lines the log starts with: the product and its version, the author,
// the product's web address.
std::vector<std::string> OpeningLogLines();

// The caption of the program's boxes: the program's file name up to its
// first ".", the first character as it is and the rest with A-Z in lower
// case.
std::string ApplicationTitle(std::string_view programFileName);

// An error's message as the error box shows it: a full stop is added when
// the last byte sorts above ".", so a message ending in a letter, a digit or
// "?" gains one and one ending in ".", "!", ")" or a quote does not.
std::string ErrorReportText(std::string_view message);

// A message of the program's own as its box shows it: CR LF and a lone CR
// each one line break, as the system's boxes break a line at a lone CR.
std::string MessageBoxText(std::string_view text);

// The question before unsaved changes are left.
inline constexpr std::string_view kConfirmSaveQuestion = "Save changes to file?";
inline constexpr std::string_view kBeforeClosing = "closing";
inline constexpr std::string_view kBeforeOpeningAnother = "opening another file";
// "Save changes to "name" before closing?": the file's name as shown,
// before what (kBeforeClosing, kBeforeOpeningAnother).
std::string SaveChangesQuestion(std::string_view shownFileName, std::string_view before);

// The window's title with no file open.
std::string WindowTitle();
// The window's title with a file open: its name as shown, then the mark of
// unsaved changes (the window's own: "*", or Qt's placeholder), then the
// product's name.
std::string WindowTitle(std::string_view shownFileName, std::string_view unsavedMark);

} // namespace velmoria
