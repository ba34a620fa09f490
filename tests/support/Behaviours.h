/*
 * Builds the rows as plain Case values. The small helpers make one Act each, Row starts an empty
 * Case, FromEditCase turns each row of EditCases.h into one that opens slot.sav first, and Cases
 * assembles the whole list in groups. RunRow in BehaviourRun.h consumes a row: it writes the row's
 * files (slot.sav with cases::Save() when the row lists no bytes for it), does its acts through a
 * driver, then compares the file, the log and each optional field the row gives. Each call to
 * Cases builds the list anew.
 */
#pragma once
// One table of what the editor does for a player: opening and refused files,
// edits and the characters a save cannot hold, undo and redo, tasks, find,
// the file changed on disk by another program, the unsaved question and
// saving; each row with the file's bytes and the log's lines it must leave.
// Every row runs through the session (tests/session), the Qt window
// (tests/window) and the Windows window (tests/win32window) by a
// BehaviourDriver each, so the three cannot come to tell or write apart.
//
// A row says what both windows should do. Where one of them does otherwise
// today, the row names that front end and how it differs: the row still runs
// there and must still differ (a mark left after the difference is gone
// fails, so the list stays true).

#include "tests/support/BehaviourDriver.h"
#include "tests/support/EditCases.h"

#include <string>
#include <utility>
#include <vector>

namespace velmoria::testing::behaviours {

namespace cases = velmoria::testing::edit_cases;

// The common tasks every row's window is made with, by index.
inline const char* const kTasksIni = "[Rank]\r\nItemName=saved.Global.rank\r\nDescription=[Game] "
                                     "Change the rank\r\n\r\n[Lives]\r\nItemName=saved.Global."
                                     "dartLives\r\nDescription=[Game] Change the number of "
                                     "lives\r\n\r\n[Nothing]\r\nItemName=no.such.entry\r\n"
                                     "Description=[Test] Nothing\r\n";
// The indices follow the order of the sections in kTasksIni. The third names no.such.entry, which
// the default save does not hold, so the rows see it greyed.
enum Task { kTaskRank, kTaskLives, kTaskNothing };

// The file every row starts from, and another one beside it.
inline constexpr const char* kSave = "slot.sav";
// Written only by rows that list it in files; at the end RunRow compares the bytes of kSave alone.
inline constexpr const char* kOther = "other.sav";

// A line the row expects. In its text "{save}" and "{other}" stand for the
// paths of the two files as the front end shows them; a text ending in "*"
// matches every line that starts with the text before it.
struct Line {
    std::string text;
    // RunRow compares bold exactly, so a line expected plain fails against a bold line with the
    // same text.
    bool bold = false;
};
inline Line L(std::string text, bool bold = false) {
    return {std::move(text), bold};
}

// RunRow keeps the how of the last Difference whose end matches the driver. The row then passes
// there only if at least one mismatch shows.
struct Difference {
    FrontEnd end;
    const char* how; // what that front end does instead
};

struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files; // written first: name, bytes
    std::vector<Act> acts;
    // Row leaves this unset, so a row must set it unless slot.sav is meant to be gone at the end.
    std::optional<std::string> file; // slot.sav's bytes at the end; none: no file there
    // Compared line by line after {save} and {other} are replaced; the count must match too.
    std::vector<Line> log;
    // Checked against MarkedUnsaved only while the window is not closed.
    bool unsaved = false;
    // Any need the driver reports as unsupported skips the row before any file is written.
    std::vector<Need> needs;
    // Checked only where given.
    std::optional<std::string> selected; // the selected entry's name; "" for none
    std::optional<std::string> value;    // the Value box's text
    std::optional<std::string> findNote;
    std::optional<std::string> title;
    // Unset means not checked; an empty vector demands that no question was asked at all.
    std::optional<std::vector<std::string>> questions; // "Save changes ...?", {save} as in lines
    // When true, unsaved, selected, value, findNote and title go unchecked, since a closed window
    // shows nothing.
    bool closed = false;
    std::vector<Difference> differs;
};

// The acts, as a row writes them.
inline Act Open(std::string file, SaveChangesAnswer answer = SaveChangesAnswer::Cancel) {
    Act a(Act::Kind::Open, std::move(file));
    a.changes = answer;
    return a;
}
inline Act Select(std::string name) {
    return Act(Act::Kind::Select, std::move(name));
}
inline Act TypeValue(std::string text) {
    return Act(Act::Kind::TypeValue, std::move(text));
}
inline Act ValueInBox(std::string text) {
    return Act(Act::Kind::ValueInBox, std::move(text));
}
inline Act TypeSaveName(std::string text) {
    return Act(Act::Kind::TypeSaveName, std::move(text));
}
inline Act Level(int index) {
    Act a(Act::Kind::Level);
    a.index = index;
    return a;
}
inline Act ChooseTask(int index) {
    Act a(Act::Kind::Task);
    a.index = index;
    return a;
}
// flag carries valuesToo here; FindAgain uses the same field for backwards.
inline Act Find(std::string text, bool valuesToo = false) {
    Act a(Act::Kind::Find, std::move(text));
    a.flag = valuesToo;
    return a;
}
inline Act FindAgain(bool backwards = false) {
    Act a(Act::Kind::FindAgain);
    a.flag = backwards;
    return a;
}
inline Act Undo() {
    return Act(Act::Kind::Undo);
}
inline Act Redo() {
    return Act(Act::Kind::Redo);
}
// With confirm false, No is the answer to the first question; overwrite answers the question asked
// when the file changed on disk.
inline Act Save(bool confirm = true, bool overwrite = false) {
    Act a(Act::Kind::Save);
    a.confirm = confirm;
    a.overwrite = overwrite;
    return a;
}
// The bytes become the file's whole content. With byRename they are written beside the save with
// ".writing" appended, and that file is renamed over the save.
inline Act DiskWrite(std::string bytes, bool byRename = false) {
    Act a(Act::Kind::DiskWrite, std::move(bytes));
    a.flag = byRename;
    return a;
}
inline Act DiskRemove() {
    return Act(Act::Kind::DiskRemove);
}
inline Act Settle() {
    return Act(Act::Kind::Settle);
}
inline Act BoxOpen() {
    return Act(Act::Kind::BoxOpen);
}
inline Act BoxClose() {
    return Act(Act::Kind::BoxClose);
}
inline Act Close(SaveChangesAnswer answer = SaveChangesAnswer::Cancel) {
    Act a(Act::Kind::Close);
    a.changes = answer;
    return a;
}

// Every other field keeps its default, so until the row sets them it expects no file, an empty
// log, a save not marked unsaved and an open window.
inline Case Row(std::string name) {
    Case c;
    c.name = std::move(name);
    return c;
}

inline const char* const kProgram = " - Velmoria Saved Game Editor";
// For example TitleOf(kSave, true) gives "slot.sav*" followed by kProgram; the mark sits right
// after the file name.
inline std::string TitleOf(const char* file, bool unsaved) {
    return std::string(file) + (unsaved ? "*" : "") + kProgram;
}

// An entry's name in a line of cases::Entries().
inline std::string EntryName(const std::string& line) {
    if (line.rfind("Table|", 0) == 0) {
        return line.substr(6);
    }
    return line.substr(0, line.rfind('|'));
}

// A row of tests/support/EditCases.h as a row of this table.
inline Case FromEditCase(const cases::Case& edit) {
    Case c;
    c.name = edit.name;
    c.acts.push_back(Open(kSave));
    for (const cases::Step& step : edit.steps) {
        switch (step.kind) {
        case cases::Step::Kind::Value:
            c.acts.push_back(Select(EntryName(cases::Entries().at(step.node))));
            c.acts.push_back(TypeValue(step.text));
            break;
        case cases::Step::Kind::SaveName:
            c.acts.push_back(TypeSaveName(step.text));
            break;
        case cases::Step::Kind::Level:
            c.acts.push_back(Level(step.level));
            break;
        case cases::Step::Kind::Undo:
            c.acts.push_back(Undo());
            break;
        case cases::Step::Kind::Redo:
            c.acts.push_back(Redo());
            break;
        case cases::Step::Kind::Save:
            c.acts.push_back(Save());
            break;
        }
    }
    c.file = edit.file;
    c.log.push_back(L("Opened file \"{save}\""));
    for (std::size_t i = 0; i < edit.log.size(); ++i) {
        c.log.push_back(L(edit.log[i], edit.bold.at(i)));
    }
    c.unsaved = edit.unsaved;
    c.title = TitleOf(kSave, edit.unsaved);
    return c;
}

inline const char* const kNoLevel = "No level selected - please choose a level first.";
// As in Line, {save} is replaced with the shown path before these are compared.
inline const char* const kChangedOnDisk =
    "The file \"{save}\" was changed on disk by another program";
inline const char* const kReadAgain = "Read the file again: \"{save}\"";
inline const char* const kChangesKept =
    "Your unsaved changes are kept; saving asks before writing over the changed file";

// badInput: the bytes of a file from tests/badinput that no save opens as.
inline std::vector<Case> Cases(const std::string& badInput) {
    using cases::Entries;
    using cases::With;
    // read is slot.sav as RunRow first writes it. The rows that end in a written save compare with
    // cases::Written of the entries they change, where With replaces the line at an index of
    // Entries(): 3 holds the rank, 4 the lives and 0 first.entry.
    const std::string read = cases::Save();
    const std::string asRead = cases::Written();
    const std::string rank9 = cases::Written(With(Entries(), 3, "saved.Global.rank|9"));
    const std::string lives50 = cases::Save(With(Entries(), 4, "saved.Global.dartLives|50"));
    const std::string game = cases::Save(With(Entries(), 0, "first.entry|70"));
    const std::string first8 = cases::Written(With(Entries(), 0, "first.entry|8"));
    // Lines the rows reuse. opened comes first in every log except the row that ends with
    // other.sav open.
    const Line opened = L("Opened file \"{save}\"");
    const Line saved = L("Saved changes to file");
    const Line backup = L(cases::kBackupLine);
    const Line changedRank = L("Changed: saved.Global.rank from: 3 to: 9");
    const Line changedFirst = L("Changed: first.entry from: 7 to: 8");
    const std::string askClosing = "Save changes to \"slot.sav\" before closing?";
    const std::string askOpening = "Save changes to \"slot.sav\" before opening another file?";

    std::vector<Case> rows;
    auto add = [&rows](Case c) { rows.push_back(std::move(c)); };

    // Opening, and the files no save opens as.
    {
        // An empty selected checks that the tree has no entry selected after the open.
        Case c = Row("a save opens with no entry selected");
        c.acts = {Open(kSave)};
        c.file = read;
        c.log = {opened};
        c.selected = "";
        c.title = TitleOf(kSave, false);
        add(c);
    }
    {
        // The bad bytes replace slot.sav, so the refused open leaves no level and the Save only
        // tells kNoLevel. The file ends as badInput, and the title holds no file name.
        Case c = Row("a bad file is refused, and saving it asks for a level first");
        c.files = {{kSave, badInput}};
        c.acts = {Open(kSave), Save()};
        c.file = badInput;
        c.log = {opened, L("Not a valid Velmoria saved game file", true), L(kNoLevel, true)};
        c.selected = "";
        c.title = "Velmoria Saved Game Editor";
        add(c);
    }
    {
        // The first Save is refused for lack of a level. Level(1) picks the second item of the
        // Level list, and the second Save then writes the bytes Written gives with that level.
        Case c = Row("an unknown level opens without one, and saves once one is chosen");
        c.files = {{kSave, cases::Save(Entries(), cases::kName, "NOWHERE")}};
        c.acts = {Open(kSave), Save(), Level(1), Save()};
        c.file = cases::Written(Entries(), cases::kName, "BVWD");
        c.log = {opened, L(kNoLevel, true), L("Level changed to: Amberfall - Dockside"), saved,
                 backup};
        add(c);
    }

    // Edits, and the characters a save cannot hold.
    for (const cases::Case& edit : cases::Cases()) {
        add(FromEditCase(edit));
    }
    {
        // The refused name is told and the save is still written, so the file matches asRead, the
        // save written with no entry changed.
        Case c = Row("a save name with a character a save cannot hold is refused");
        c.acts = {Open(kSave), TypeSaveName("Slot \xc4\x80"), Save()};
        c.file = asRead;
        c.log = {opened,
                 L("File name not changed: the character \"\xc4\x80\" (U+0100) cannot be "
                   "stored in a save"),
                 saved, backup};
        add(c);
    }

    // Undo and redo.
    {
        // Undo reselects saved.Global.rank although first.entry was selected, puts the read value
        // 3 back in the box and clears the unsaved mark. Nothing is written, so the file stays as
        // read.
        Case c = Row("undo goes back to the entry it changed, its value in the box as read");
        c.acts = {Open(kSave), Select("saved.Global.rank"), TypeValue("9"), Select("first.entry"),
                  Undo()};
        c.file = read;
        c.log = {opened, changedRank, L("Undone: Changed: saved.Global.rank from: 3 to: 9")};
        c.selected = "saved.Global.rank";
        c.value = "3";
        c.title = TitleOf(kSave, false);
        add(c);
    }
    {
        // The Redo after the second edit adds no log line, so the saved file holds only the lives
        // change.
        Case c = Row("an edit after an undo leaves nothing to redo");
        c.acts = {Open(kSave),
                  Select("saved.Global.rank"),
                  TypeValue("9"),
                  Undo(),
                  Select("saved.Global.dartLives"),
                  TypeValue("40"),
                  Redo(),
                  Save()};
        c.file = cases::Written(With(Entries(), 4, "saved.Global.dartLives|40"));
        c.log = {opened,
                 changedRank,
                 L("Undone: Changed: saved.Global.rank from: 3 to: 9"),
                 L("Changed: saved.Global.dartLives from: 5 to: 40"),
                 saved,
                 backup};
        add(c);
    }

    // Common tasks and find: they move the selection and change nothing else.
    struct Move {
        const char* name;
        std::vector<Act> acts; // after the open
        const char* selected;
        std::optional<std::string> value;
        std::optional<std::string> findNote;
        std::vector<Difference> differs;
        std::vector<Line> told = {}; // after the open line
    };
    // The Qt window still runs the greyed-task row. Its log lacks the Not-in-this-save line, which
    // is the mismatch this mark expects.
    const Difference qtListRefusesGreyed{FrontEnd::QtWindow,
                                         "its task list lets no greyed task be chosen, so "
                                         "nothing is told"};
    // An empty findNote expects an empty note after a hit. Find("dartlives") reaching
    // saved.Global.dartLives holds find to ignore case, and Find("5", true) reaches that entry
    // through its value 5.
    const Move moves[] = {
        {"a task in the save selects its entry",
         {ChooseTask(kTaskLives)},
         "saved.Global.dartLives",
         "5",
         std::nullopt,
         {}},
        {"a task not in the save cannot be chosen, and the selection stays",
         {Select("first.entry"), ChooseTask(kTaskNothing)},
         "first.entry",
         "7",
         std::nullopt,
         {qtListRefusesGreyed},
         {L("Not in this save: no.such.entry")}},
        {"find selects the first entry whose name holds the text",
         {Find("dartlives")},
         "saved.Global.dartLives",
         "5",
         "",
         {}},
        {"find of what no name holds says so, and the selection stays",
         {Select("first.entry"), Find("no such")},
         "first.entry",
         "7",
         "Not found",
         {}},
        {"find with values too finds a value no name holds",
         {Find("5", true)},
         "saved.Global.dartLives",
         "5",
         "",
         {}},
        {"find again goes on forwards, and backwards with Shift",
         {Find("saved.global"), FindAgain(), FindAgain(), FindAgain(true)},
         "saved.Global.rank",
         "3",
         "",
         {}},
    };
    for (const Move& m : moves) {
        Case c = Row(m.name);
        c.acts = {Open(kSave)};
        c.acts.insert(c.acts.end(), m.acts.begin(), m.acts.end());
        c.file = read;
        c.log = {opened};
        c.log.insert(c.log.end(), m.told.begin(), m.told.end());
        c.selected = m.selected;
        c.value = m.value;
        c.findNote = m.findNote;
        c.differs = m.differs;
        add(c);
    }

    // The file changed on disk by another program.
    for (const bool byRename : {false, true}) {
        Case c = Row(std::string("changed on disk with no changes of the player's: read again, the "
                                 "selection kept (") +
                     (byRename ? "a new file renamed over it)" : "written in place)"));
        // lives50 is written as another program would write it. After Settle the tree is read
        // again, shows 50 in the Value box and keeps the selection on the same name.
        c.acts = {Open(kSave), Select("saved.Global.dartLives"), DiskWrite(lives50, byRename),
                  Settle()};
        c.file = lives50;
        c.log = {opened, L(kChangedOnDisk, true), L(kReadAgain)};
        c.needs = {Need::Watch};
        c.selected = "saved.Global.dartLives";
        c.value = "50";
        c.title = TitleOf(kSave, false);
        add(c);
    }
    {
        // The second Settle checks that the change is told only once. With no Save, the file keeps
        // the other program's bytes, and the player's 9 stays in the box, unsaved.
        Case c = Row("changed on disk with a change of the player's: told once, the change kept");
        const std::string lives60 = cases::Save(With(Entries(), 4, "saved.Global.dartLives|60"));
        c.acts = {Open(kSave),    Select("saved.Global.rank"),
                  TypeValue("9"), DiskWrite(lives60),
                  Settle(),       Settle()};
        c.file = lives60;
        c.log = {opened, changedRank, L(kChangedOnDisk, true), L(kChangesKept)};
        c.unsaved = true;
        c.selected = "saved.Global.rank";
        c.value = "9";
        add(c);
    }
    {
        // The 9 is never committed, so no Changed line appears and the save is not marked unsaved.
        // Yet the file is not read again: kChangesKept is told instead.
        Case c = Row("an edit still in the Value box counts as the player's change");
        c.acts = {Open(kSave), Select("saved.Global.rank"), ValueInBox("9"), DiskWrite(lives50),
                  Settle()};
        c.file = lives50;
        c.log = {opened, L(kChangedOnDisk, true), L(kChangesKept)};
        c.needs = {Need::Watch};
        c.value = "9";
        add(c);
    }
    {
        // While the question from BoxOpen is open, nothing is told, and the Value box keeps 5
        // although the file holds 50.
        Case c = Row("while a question is open the changed file is not looked at");
        c.acts = {Open(kSave), Select("saved.Global.dartLives"), BoxOpen(), DiskWrite(lives50),
                  Settle()};
        c.file = lives50;
        c.log = {opened};
        c.needs = {Need::Watch};
        c.value = "5";
        add(c);
    }
    {
        // The first Settle falls while the box is open; only the one after BoxClose reads the file
        // again.
        Case c = Row("once the question is answered the changed file is read again");
        c.acts = {Open(kSave), Select("saved.Global.dartLives"),
                  BoxOpen(),   DiskWrite(lives50),
                  Settle(),    BoxClose(),
                  Settle()};
        c.file = lives50;
        c.log = {opened, L(kChangedOnDisk, true), L(kReadAgain)};
        c.needs = {Need::Watch};
        c.selected = "saved.Global.dartLives";
        c.value = "50";
        add(c);
    }
    {
        // An unset file expects slot.sav to be gone, while the tree keeps its entry and value.
        Case c = Row("the file removed by another program is told, the save shown kept");
        c.acts = {Open(kSave), Select("saved.Global.dartLives"), DiskRemove(), Settle()};
        c.file = std::nullopt;
        c.log = {opened,
                 L("The file \"{save}\" was removed or renamed on disk by another program", true)};
        c.needs = {Need::Watch};
        c.selected = "saved.Global.dartLives";
        c.value = "5";
        add(c);
    }
    {
        // The Settle after the editor's own save must add no changed-on-disk line.
        Case c = Row("the editor's own save is no change on disk");
        c.acts = {Open(kSave), Select("saved.Global.rank"), TypeValue("9"), Save(), Settle()};
        c.file = rank9;
        c.log = {opened, changedRank, saved, backup};
        c.needs = {Need::Watch};
        add(c);
    }
    // Save(true, overwrite) answers the overwrite question. Yes writes rank9 over game and clears
    // the mark; No leaves game on disk and the save still unsaved.
    for (const bool overwrite : {false, true}) {
        Case c = Row(std::string("a save over a file changed on disk asks first: ") +
                     (overwrite ? "Yes writes the player's save" : "No keeps the other program's"));
        c.acts = {Open(kSave), Select("saved.Global.rank"), TypeValue("9"), DiskWrite(game),
                  Settle(),    Save(true, overwrite)};
        c.file = overwrite ? rank9 : game;
        c.log = {opened, changedRank, L(kChangedOnDisk, true), L(kChangesKept)};
        if (overwrite) {
            c.log.insert(c.log.end(), {saved, backup});
        } else {
            c.log.push_back(L("The save was not written: the file was changed by another program"));
        }
        c.unsaved = !overwrite;
        c.title = TitleOf(kSave, !overwrite);
        add(c);
    }

    // The unsaved question, on closing and on opening another file.
    {
        // An empty questions list checks that nothing was asked; closed true leaves the rest
        // unchecked.
        Case c = Row("closing with nothing unsaved asks nothing");
        c.acts = {Open(kSave), Select("first.entry"), Close()};
        c.file = read;
        c.log = {opened};
        c.needs = {Need::ChangesQuestion};
        c.questions = std::vector<std::string>{};
        c.closed = true;
        add(c);
    }
    struct Answer {
        SaveChangesAnswer answer;
        const char* what;
    };
    // Only Save writes first8. Cancel keeps the window open and marked unsaved, and the other two
    // answers close it.
    for (const Answer& a :
         {Answer{SaveChangesAnswer::Save, "Yes saves, then closes"},
          Answer{SaveChangesAnswer::Discard, "No closes without saving"},
          Answer{SaveChangesAnswer::Cancel, "Cancel keeps the window and the change"}}) {
        Case c = Row(std::string("closing with an edit unsaved asks: ") + a.what);
        c.acts = {Open(kSave), Select("first.entry"), TypeValue("8"), Close(a.answer)};
        c.file = a.answer == SaveChangesAnswer::Save ? first8 : read;
        c.log = {opened, changedFirst};
        if (a.answer == SaveChangesAnswer::Save) {
            c.log.insert(c.log.end(), {saved, backup});
        }
        c.needs = {Need::ChangesQuestion};
        c.unsaved = a.answer == SaveChangesAnswer::Cancel;
        c.questions = std::vector<std::string>{askClosing};
        c.closed = a.answer != SaveChangesAnswer::Cancel;
        add(c);
    }
    {
        // The value still in the box is committed on closing, so its Changed line comes before the
        // save lines.
        Case c = Row("an edit still in the Value box is asked about on closing, and saved");
        c.acts = {Open(kSave), Select("first.entry"), ValueInBox("8"),
                  Close(SaveChangesAnswer::Save)};
        c.file = first8;
        c.log = {opened, changedFirst, saved, backup};
        c.needs = {Need::ChangesQuestion};
        c.questions = std::vector<std::string>{askClosing};
        c.closed = true;
        add(c);
    }
    // Discard opens other.sav: the log then holds only that open line, and slot.sav stays as read.
    // Cancel keeps slot.sav open with its edit.
    for (const Answer& a : {Answer{SaveChangesAnswer::Cancel, "Cancel keeps the save"},
                            Answer{SaveChangesAnswer::Discard, "No opens the other one"}}) {
        Case c = Row(std::string("opening another file with an edit unsaved asks: ") + a.what);
        c.files = {{kOther, cases::Save(Entries(), "Other")}};
        c.acts = {Open(kSave), Select("first.entry"), TypeValue("8"), Open(kOther, a.answer)};
        c.file = read;
        c.needs = {Need::ChangesQuestion};
        c.questions = std::vector<std::string>{askOpening};
        if (a.answer == SaveChangesAnswer::Cancel) {
            c.log = {opened, changedFirst};
            c.unsaved = true;
            c.selected = "first.entry";
            c.title = TitleOf(kSave, true);
        } else {
            c.log = {L("Opened file \"{other}\"")};
            c.selected = "";
            c.title = TitleOf(kOther, false);
        }
        add(c);
    }

    // Saving.
    {
        // Save(false) answers No to "Save changes to file?": nothing is written, no line is
        // logged, and the change stays marked.
        Case c = Row("a save answered No writes nothing and keeps the change");
        c.acts = {Open(kSave), Select("saved.Global.rank"), TypeValue("9"), Save(false)};
        c.file = read;
        c.log = {opened, changedRank};
        c.unsaved = true;
        c.title = TitleOf(kSave, true);
        add(c);
    }
    return rows;
}

} // namespace velmoria::testing::behaviours
