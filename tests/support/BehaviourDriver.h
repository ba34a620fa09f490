#pragma once
// What a player does to the editor and what they can see of it, in words no
// front end owns: a driver puts each act to its front end (the session alone,
// the Qt window's widgets, the Windows window's controls) and reads back
// what shows. One table of behaviours (tests/support/Behaviours.h) runs
// through every driver, so the front ends cannot come to behave apart.
// Free of Qt and of the Windows API: texts are UTF-8, a save's bytes as they
// are.

#include "session/EditorTexts.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmoria::testing::behaviours {

enum class FrontEnd { Session, QtWindow, Win32Window };

// One thing the player does, or another program does to the file.
struct Act {
    enum class Kind {
        Open,         // the Open button, the file chosen; the unsaved question answered
        Select,       // the entry of that name clicked in the tree
        TypeValue,    // text typed into the Value box, then the box left
        ValueInBox,   // text typed into the Value box, the box not left
        TypeSaveName, // text typed into the File Name box, then the box left
        Level,        // a level chosen in the Level list by its index
        Task,         // a common task chosen by its index
        Find,         // Ctrl+F, "Values too" set as given, the text typed
        FindAgain,    // Enter in the find box (Shift+Enter backwards)
        Undo,         // Ctrl+Z with the tree focused
        Redo,         // Ctrl+Y with the tree focused
        Save,         // the Save button, its questions answered
        DiskWrite,    // another program writes the file (in place or by a rename over it)
        DiskRemove,   // another program removes the file
        Settle,       // time passes: the file's settle time, and what the window does then
        BoxOpen,      // a question of the window's is open (its owner disabled)
        BoxClose,     // and is answered
        Close,        // the window closed; the unsaved question answered
    };
    explicit Act(Kind k, std::string t = {}) : kind(k), text(std::move(t)) {}

    Kind kind;
    std::string text;       // a file's name in the test's folder; typed text (UTF-8); bytes written
    int index = -1;         // a level's or a task's
    bool flag = false;      // Find: values too; FindAgain: backwards; DiskWrite: by a rename
    bool confirm = true;    // Save: "Save changes to file?"
    bool overwrite = false; // Save: "changed by another program ... Overwrite?"
    SaveChangesAnswer changes = SaveChangesAnswer::Cancel; // to "Save changes to ... before ...?"
};

// What a row needs of a front end beyond its acts.
enum class Need {
    Watch,           // what the watch of the open file decides: a file read again or not
    ChangesQuestion, // the "Save changes ...?" question before an open or a close
};

// A line of the log as the player sees it.
struct SeenLine {
    std::string text; // UTF-8
    bool bold = false;
};

// What a front end cannot do yet: a reason, or nothing when it can. The
// rows that need it are skipped there, the reason printed.
using Unsupported = std::optional<std::string>;

class BehaviourDriver {
public:
    virtual ~BehaviourDriver() = default;
    virtual FrontEnd End() const = 0;

    // A fresh front end with this settings file (tasks.ini) in a fresh
    // folder of its own; false, with the reason in Failure(), when it
    // could not be made.
    virtual bool Start(const std::string& tasksIni) = 0;
    virtual std::filesystem::path Folder() const = 0;
    // A path as the front end writes it in its log.
    virtual std::string Shown(const std::filesystem::path& path) const = 0;

    virtual Unsupported Supports(Act::Kind kind) const {
        (void)kind;
        return std::nullopt;
    }
    virtual Unsupported Supports(Need need) const {
        (void)need;
        return std::nullopt;
    }
    virtual void Do(const Act& act) = 0;

    virtual std::vector<SeenLine> Log() const = 0;
    virtual std::string SelectedName() const = 0; // "" when no entry is selected
    // None where the front end has no such thing to show.
    virtual std::optional<std::string> ValueText() const = 0;
    virtual std::optional<std::string> FindNote() const = 0;
    // The window's title as the player reads it, the unsaved mark in it.
    virtual std::optional<std::string> Title() const = 0;
    virtual bool MarkedUnsaved() const = 0;
    virtual bool Closed() const = 0;
    // Each "Save changes ...?" question asked, in order.
    virtual std::vector<std::string> ChangesQuestions() const = 0;
    // Error boxes shown, each its text.
    virtual std::vector<std::string> Errors() const = 0;
    // Where a step went wrong inside the driver (a control not found): empty when none.
    virtual std::string Failure() const = 0;
};

} // namespace velmoria::testing::behaviours
