// What a SaveDocument holds and how its name, level and values change. How
// it is read in is SaveReading.cpp, whether its file still holds it
// SaveOnDisk.cpp, and how it is written out SaveWriting.cpp.

#include "document/SaveDocument.h"

#include "document/ByteText.h"
#include "document/LevelTable.h"
#include "document/TypedText.h"

#include <stdexcept>
#include <unordered_map>

namespace velmoria {

// Resets everything read from a file but leaves namesToFind_, visit_, visitRuns_, mapOnOpen_ and
// stopAtNul_ as they are, so options set before an open still apply to it.
void SaveDocument::Clear() {
    origin_ = {};
    writtenDigest_.clear();
    saveName_.clear();
    levelCodeAsRead_.clear();
    levelIndex_ = -1;
    // The lines are emptied in place, so the array still holds its five strings.
    for (std::string& line : headerLines_) {
        line.clear();
    }
    tree_.Clear();
    droppedAfterNul_.reset();
    lines_.Clear();
    mapped_ = false;
    stoppedAtNul_ = false;
    access_ = EntryAccess::Tree;
}

void SaveDocument::SetSaveName(std::string name) {
    // The untrimmed name is checked, and the throw comes before the move, so a refused name leaves
    // saveName_ as it was.
    const TypedText taken = TakeTypedText(TypedField::SaveName, name);
    if (!taken.bytes) {
        throw std::invalid_argument("The save name was not changed: " + taken.refusal);
    }
    saveName_ = std::move(name);
}

void SaveDocument::TrimSaveName() {
    saveName_ = std::string(Trim(saveName_));
}

bool SaveDocument::CommitSaveName(std::string_view typed) {
    // What trimming takes off the ends is checked too, as for a value.
    const TypedText taken = TakeTypedText(TypedField::SaveName, typed);
    if (!taken.bytes) {
        throw std::invalid_argument("The save name was not changed: " + taken.refusal);
    }
    // Only the stored text is trimmed. For example, typing "  Hero " over "Hero" returns false and
    // changes nothing.
    const std::string_view trimmed = Trim(typed);
    if (trimmed == saveName_) {
        return false;
    }
    saveName_ = std::string(trimmed);
    return true;
}

void SaveDocument::SetLevelIndex(int index) {
    // Any index outside 0 to kLevelCount - 1, such as kLevelCount or -5, becomes -1, meaning no
    // level.
    levelIndex_ = (index >= 0 && index < kLevelCount) ? index : -1;
}

std::vector<NodeId> SaveDocument::FindEntries(const std::vector<std::string_view>& names) {
    if (access_ == EntryAccess::Lines) {
        return lines_.Find(names);
    }
    std::vector<NodeId> found(names.size(), kNoNode);
    // Each non-empty name maps to every index it appears at, so a name asked for twice gets the
    // same entry in both places. Empty names stay kNoNode.
    std::unordered_map<std::string_view, std::vector<std::size_t>> wanted;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!names[i].empty()) {
            wanted[names[i]].push_back(i);
        }
    }
    // This counts distinct names. The walk ends once all of them are found, or at the tree's end.
    std::size_t missing = wanted.size();
    for (NodeId k = tree_.First(); k != kNoNode && missing > 0; k = tree_.Next(k)) {
        const auto it = wanted.find(tree_.Name(k));
        // The found check keeps the first entry of a name in tree order. For names
        // {"gold","hp","gold"}, missing starts at 2 and the first "gold" entry fills indexes 0 and
        // 2.
        if (it != wanted.end() && found[it->second.front()] == kNoNode) {
            for (const std::size_t i : it->second) {
                found[i] = k;
            }
            --missing;
        }
    }
    return found;
}

std::string_view SaveDocument::EntryName(NodeId k) const {
    return access_ == EntryAccess::Lines ? lines_.Name(k) : tree_.Name(k);
}

std::string_view SaveDocument::EntryValue(NodeId k) const {
    return access_ == EntryAccess::Lines ? lines_.Value(k) : tree_.Value(k);
}

bool SaveDocument::EntryTable(NodeId k, std::string_view& table) const {
    if (access_ == EntryAccess::Lines) {
        return lines_.TableOf(k, table);
    }
    // In the tree, an entry's table is its parent. An entry with no parent lies in no table.
    const NodeId parent = tree_.Parent(k);
    if (parent == kNoNode) {
        return false;
    }
    table = tree_.Name(parent);
    return true;
}

EntryKind SaveDocument::EntryKindOf(NodeId k) const {
    return access_ == EntryAccess::Lines ? lines_.Kind(k) : tree_.Kind(k);
}

std::size_t SaveDocument::EntryCount() const {
    return access_ == EntryAccess::Lines ? lines_.Count() : tree_.Count();
}

bool SaveDocument::CommitValue(NodeId k, std::string_view typed) {
    // Only the tree checks k's range. With line access, k is expected to come from FindEntries.
    if (access_ == EntryAccess::Tree && k >= tree_.Count()) {
        return false;
    }
    const TypedText taken = TakeTypedText(TypedField::Value, typed);
    if (!taken.bytes) {
        throw std::invalid_argument("The value of \"" + std::string(EntryName(k)) +
                                    "\" was not changed: " + taken.refusal);
    }
    // As with the save name, the refusal check sees the untrimmed text and the comparison the
    // trimmed one, so retyping a value with spaces around it reports no change.
    const std::string_view trimmed = Trim(typed);
    const std::string_view old = EntryValue(k);
    if (trimmed == old) {
        return false;
    }
    if (access_ == EntryAccess::Lines) {
        lines_.SetValue(k, std::string(trimmed));
    } else {
        tree_.SetValue(k, std::string(trimmed));
    }
    return true;
}

} // namespace velmoria
