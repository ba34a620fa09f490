#include "cli/SaveEdits.h"

#include "cli/Command.h"
#include "document/LevelTable.h"
#include "document/LogLines.h"
#include "document/TypedText.h"
#include "tasks/EntrySearch.h"

namespace velmoria::cli {

std::vector<std::string> ApplyEdits(SaveDocument& doc, const std::vector<SaveEdit>& edits) {
    // Every name is looked up in one pass; an edit changes values, never
    // names, so what the earlier edits did cannot move a later one's entry.
    std::vector<std::string_view> names;
    for (const SaveEdit& edit : edits) {
        if (edit.kind == SaveEdit::Kind::Value) {
            names.push_back(edit.name);
        }
    }
    const std::vector<NodeId> found = doc.FindEntries(names);
    std::size_t nextFound = 0;
    std::vector<std::string> log;
    for (const SaveEdit& edit : edits) {
        switch (edit.kind) {
        case SaveEdit::Kind::Value: {
            const NodeId k = found[nextFound++];
            if (k == kNoNode) {
                throw CommandFailure("No entry named \"" + edit.name + "\"");
            }
            // The editor only lets a value be typed where one is shown.
            if (doc.EntryValue(k).empty()) {
                throw CommandFailure("Entry \"" + edit.name + "\" has no value to change");
            }
            const TypedText typed = TakeTypedText(TypedField::Value, edit.value);
            if (!typed.bytes) {
                throw CommandFailure(LineBytes(ValueRefusedLine(edit.name, typed.refusal)));
            }
            const std::string old(doc.EntryValue(k));
            if (doc.CommitValue(k, *typed.bytes)) {
                log.push_back(LineBytes(ValueChangedLine(doc.EntryName(k), old, *typed.bytes,
                                                         doc.EntryValue(k).size())));
            }
            break;
        }
        case SaveEdit::Kind::Level: {
            const int index = LevelIndexOfCode(edit.value);
            if (index < 0) {
                throw CommandFailure("Unknown level code \"" + edit.value + "\"");
            }
            if (index != doc.LevelIndex()) {
                doc.SetLevelIndex(index);
                log.push_back(LineBytes(LevelChangedLine(index)));
            }
            break;
        }
        case SaveEdit::Kind::SaveName: {
            const TypedText typed = TakeTypedText(TypedField::SaveName, edit.value);
            if (!typed.bytes) {
                throw CommandFailure(LineBytes(SaveNameRefusedLine(typed.refusal)));
            }
            if (doc.CommitSaveName(*typed.bytes)) {
                log.push_back(LineBytes(SaveNameChangedLine(doc.SaveName())));
            }
            break;
        }
        }
    }
    return log;
}

} // namespace velmoria::cli
