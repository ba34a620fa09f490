#pragma once
// Edits made through a window and what they must leave: the file's bytes and
// the log's lines. Each row is a row of the table of behaviours
// (tests/support/Behaviours.h), which the session and both windows run, so
// the front ends cannot come to save or tell differently; the save and the
// entries here are the ones every row of that table starts from.
// Free of Qt and of the Windows API: texts are UTF-8, the save's bytes as
// they are.

#include "tests/support/SaveBuilder.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmoria::testing::edit_cases {

// The save every row starts from; node numbers in document order beside.
inline std::vector<std::string> Entries() {
    return {
        "first.entry|7",            // 0 top level
        "movie|intro",              // 1 top level, no value
        "Table|saved.Global",       // 2 table
        "saved.Global.rank|3",      // 3 child of 2
        "saved.Global.dartLives|5", // 4 child of 2
    };
}
inline constexpr std::string_view kName = "Slot 1 - 3:25";
inline constexpr std::string_view kLevel = "BVWD"; // chooser index 1

inline std::string Save(const std::vector<std::string>& entries = Entries(),
                        std::string_view name = kName, std::string_view level = kLevel) {
    return SaveBytes(Join(Header(std::string(name), std::string(level)), entries));
}

// The file a save writes: the level's code in lower case.
inline std::string Written(const std::vector<std::string>& entries = Entries(),
                           std::string_view name = kName, std::string level = std::string(kLevel)) {
    for (char& c : level) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return Save(entries, name, level);
}

// One thing the player does, as the window's controls let them.
struct Step {
    enum class Kind {
        Value,    // select node, type text into the Value box, leave the box
        SaveName, // type text into the File Name box, leave the box
        Level,    // choose chooser index level in the Level list
        Undo,     // Ctrl+Z with the tree focused
        Redo,     // Ctrl+Y with the tree focused
        Save,     // the Save button, answering Yes
    };
    Kind kind;
    unsigned node = 0;
    std::string text; // UTF-8, as typed
    int level = -1;
};

inline Step Value(unsigned node, std::string text) {
    return {Step::Kind::Value, node, std::move(text), -1};
}
inline Step SaveName(std::string text) {
    return {Step::Kind::SaveName, 0, std::move(text), -1};
}
inline Step Level(int index) {
    return {Step::Kind::Level, 0, {}, index};
}
inline Step Undo() {
    return {Step::Kind::Undo, 0, {}, -1};
}
inline Step Redo() {
    return {Step::Kind::Redo, 0, {}, -1};
}
inline Step SaveFile() {
    return {Step::Kind::Save, 0, {}, -1};
}

// A log line a row expects; a line ending in "*" matches every line that
// starts with the text before it (the backup's path is the test's own).
struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string file;             // the file's bytes at the end
    std::vector<std::string> log; // the lines after "Opened file ..."
    std::vector<bool> bold;       // of those lines, the bold ones
    bool unsaved;                 // the title's unsaved mark at the end
};

inline const char* const kBackupLine = "The version it replaced is kept as *";

inline bool LineMatches(const std::string& expected, const std::string& shown) {
    if (!expected.empty() && expected.back() == '*') {
        return shown.compare(0, expected.size() - 1, expected, 0, expected.size() - 1) == 0;
    }
    return expected == shown;
}

inline std::vector<std::string> With(std::vector<std::string> entries, std::size_t node,
                                     std::string line) {
    entries[node] = std::move(line);
    return entries;
}

// Characters without a Windows-1252 byte, each typed alone into a value,
// and the reason the log gives: one that shows is quoted beside its code
// point, one that would show as nothing or break the line by number alone.
struct Unstorable {
    const char* name;
    const char* typed; // UTF-8
    const char* reason;
};
inline const Unstorable kUnstorable[] = {
    {"a letter", "\xc4\x80", "the character \"\xc4\x80\" (U+0100)"},
    {"a zero-width space", "\xe2\x80\x8b", "the character U+200B"},
    {"a byte order mark", "\xef\xbb\xbf", "the character U+FEFF"},
    {"a left-to-right mark", "\xe2\x80\x8e", "the character U+200E"},
    {"a private-use character", "\xee\x80\x80", "the character U+E000"},
    {"an unassigned code point", "\xcd\xb8", "the character U+0378"},
    {"a line separator", "\xe2\x80\xa8", "the character U+2028"},
    {"a control without a byte", "\xc2\x85", "the character U+0085"},
};

inline std::vector<Case> Cases() {
    const std::string unchanged = Save();
    const std::string asRead = Written();
    std::vector<Case> cases = {
        {"a value typed and saved",
         {Value(3, "9"), SaveFile()},
         Written(With(Entries(), 3, "saved.Global.rank|9")),
         {"Changed: saved.Global.rank from: 3 to: 9", "Saved changes to file", kBackupLine},
         {false, false, false},
         false},
        {"a typed value is stored trimmed and logged as typed",
         {Value(0, "  12 "), SaveFile()},
         Written(With(Entries(), 0, "first.entry|12")),
         {"Changed: first.entry from: 7 to:   12 ", "Saved changes to file", kBackupLine},
         {false, false, false},
         false},
        {"an edit undone before saving writes the file as read",
         {Value(3, "9"), Undo(), SaveFile()},
         asRead,
         {"Changed: saved.Global.rank from: 3 to: 9",
          "Undone: Changed: saved.Global.rank from: 3 to: 9", "Saved changes to file", kBackupLine},
         {false, false, false, false},
         false},
        {"two edits undone and one redone",
         {Value(3, "9"), Value(4, "40"), Undo(), Undo(), Redo(), SaveFile()},
         Written(With(Entries(), 3, "saved.Global.rank|9")),
         {"Changed: saved.Global.rank from: 3 to: 9",
          "Changed: saved.Global.dartLives from: 5 to: 40",
          "Undone: Changed: saved.Global.dartLives from: 5 to: 40",
          "Undone: Changed: saved.Global.rank from: 3 to: 9",
          "Redone: Changed: saved.Global.rank from: 3 to: 9", "Saved changes to file", kBackupLine},
         {false, false, false, false, false, false, false},
         false},
        {"the level and the name, the name undone",
         {Level(0), SaveName("Renamed"), Undo(), SaveFile()},
         Written(Entries(), kName, "BVWC"),
         {"Level changed to: Amberfall - Clocktower Yard", "File name changed to: Renamed",
          "Undone: File name changed to: Renamed", "Saved changes to file", kBackupLine},
         {false, false, false, false, false},
         false},
        {"a refused value leaves the file and the history alone",
         {Value(3, "a|b"), Undo(), SaveFile()},
         asRead,
         {"Not changed: saved.Global.rank - the character \"|\" (U+007C) cannot be stored in "
          "a value",
          "Saved changes to file", kBackupLine},
         {false, false, false},
         false},
        {"a character without a Windows-1252 byte is refused",
         {Value(0, "\xce\x94")},
         unchanged,
         {"Not changed: first.entry - the character \"\xce\x94\" (U+0394) cannot be stored in "
          "a save"},
         {false},
         false},
        {"edits not saved leave the file as it was and the title marked",
         {Value(3, "9"), Level(0)},
         unchanged,
         {"Changed: saved.Global.rank from: 3 to: 9",
          "Level changed to: Amberfall - Clocktower Yard"},
         {false, false},
         true},
        // One entry is one line of the log in both windows: what would break
        // or hide in it is shown as an escape, by the one rule of the session.
        {"controls typed into a value are stored and shown escaped",
         {Value(0, "a\tb\x7f"), SaveFile()},
         Written(With(Entries(), 0, "first.entry|a\tb\x7f")),
         {"Changed: first.entry from: 7 to: a\\tb\\x7F", "Saved changes to file", kBackupLine},
         {false, false, false},
         false},
        {"a tab typed into the save name is shown escaped",
         {SaveName("x\ty")},
         unchanged,
         {"File name changed to: x\\ty"},
         {false},
         true},
        {"an edit undone after a save is unsaved again",
         {Value(3, "9"), SaveFile(), Undo()},
         Written(With(Entries(), 3, "saved.Global.rank|9")),
         {"Changed: saved.Global.rank from: 3 to: 9", "Saved changes to file", kBackupLine,
          "Undone: Changed: saved.Global.rank from: 3 to: 9"},
         {false, false, false, false},
         true},
    };
    for (const Unstorable& u : kUnstorable) {
        cases.push_back({u.name,
                         {Value(0, u.typed)},
                         unchanged,
                         {std::string("Not changed: first.entry - ") + u.reason +
                          " cannot be stored in a save"},
                         {false},
                         false});
    }
    return cases;
}

} // namespace velmoria::testing::edit_cases
