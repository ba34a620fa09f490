#pragma once
// Compares what two open documents hold, entry by entry.

#include "fuzz/FuzzCheck.h"
#include "document/SaveDocument.h"

namespace velmoria::fuzz {

// The tree shape and every record must match.
inline void RequireSameEntries(const SaveDocument& a, const SaveDocument& b) {
    const EntryTree& x = a.Tree();
    const EntryTree& y = b.Tree();
    Require(x.Count() == y.Count(), "entry count changed");
    Require(x.TopLevelCount() == y.TopLevelCount(), "top-level count changed");
    for (NodeId k = x.First(); k != kNoNode; k = x.Next(k)) {
        Require(x.Name(k) == y.Name(k), "entry name changed");
        Require(x.Value(k) == y.Value(k), "entry value changed");
        Require(x.IsTable(k) == y.IsTable(k), "table flag changed");
        Require(x.IsChild(k) == y.IsChild(k), "child flag changed");
        Require(x.Parent(k) == y.Parent(k), "parent changed");
        Require(x.Position(k) == y.Position(k), "position changed");
        Require(x.Kind(k) == y.Kind(k), "icon kind changed");
        Require(x.ChildCount(k) == y.ChildCount(k), "child count changed");
    }
}

// The bytes Save would write. Small pieces keep each run cheap under the
// sanitizers and cross many piece boundaries; the result must not depend on them.
inline std::string Written(const SaveDocument& doc, std::size_t chunk) {
    std::string out;
    doc.Compose([&out](std::string_view piece) { out += piece; }, chunk);
    return out;
}

inline void RequireSameHeader(const SaveDocument& written, const SaveDocument& reread) {
    const std::string expectedName =
        written.SaveName().empty() ? std::string(kDefaultSaveName) : written.SaveName();
    Require(reread.SaveName() == expectedName, "save name changed");
    Require(reread.LevelIndex() == written.LevelIndex(), "level changed");
    Require(reread.HeaderLines() == written.HeaderLines(), "header lines changed");
}

} // namespace velmoria::fuzz
