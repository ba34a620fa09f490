// The velmoria-save edit path with random edits: a save, then a script of
// edits applied as the tool applies them. An accepted edit list must write a
// file that reads back as the edited document, and writing is idempotent.
//
// Input: SAVE BYTES, then the marker, then the script. Each script step is
// one op byte, then for a value edit two bytes picking the entry, a length
// byte and the typed bytes; for a level or name edit a length byte and bytes.

#include "cli/Command.h"
#include "cli/SaveEdits.h"
#include "document/LevelTable.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/SaveEntries.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using namespace velmoria;
using velmoria::fuzz::Require;

namespace {

constexpr std::string_view kMarker = std::string_view("\0EDT", 4);

class Script {
public:
    explicit Script(std::string_view bytes) : bytes_(bytes) {}
    bool Done() const { return pos_ >= bytes_.size(); }
    unsigned Byte() { return Done() ? 0u : static_cast<unsigned char>(bytes_[pos_++]); }
    std::string Text() {
        const std::size_t n = std::min<std::size_t>(Byte(), bytes_.size() - pos_);
        std::string out(bytes_.substr(pos_, n));
        pos_ += n;
        return out;
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

std::vector<cli::SaveEdit> ReadEdits(std::string_view script, const SaveDocument& doc) {
    Script s(script);
    std::vector<cli::SaveEdit> edits;
    while (!s.Done() && edits.size() < 16) {
        const unsigned op = s.Byte() % 4;
        cli::SaveEdit edit;
        if (op <= 1) {
            edit.kind = cli::SaveEdit::Kind::Value;
            const unsigned pick = s.Byte() << 8 | s.Byte();
            if (op == 0 && doc.Tree().Count() > 0) {
                // Mostly entries that exist, so edits land.
                edit.name = std::string(doc.Tree().Name(pick % doc.Tree().Count()));
            } else {
                edit.name = s.Text();
            }
            edit.value = s.Text();
        } else if (op == 2) {
            edit.kind = cli::SaveEdit::Kind::Level;
            const unsigned pick = s.Byte();
            edit.value = pick < kLevelCount ? std::string(LevelCodes[pick]) : s.Text();
        } else {
            edit.kind = cli::SaveEdit::Kind::SaveName;
            edit.value = s.Text();
        }
        edits.push_back(std::move(edit));
    }
    return edits;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.rfind(kMarker);
    const std::string_view save = cut == std::string_view::npos ? input : input.substr(0, cut);
    const std::string_view script =
        cut == std::string_view::npos ? std::string_view() : input.substr(cut + kMarker.size());

    SaveDocument doc;
    if (doc.OpenBytes(std::string(save)) != OpenResult::Accepted) {
        return 0;
    }
    const std::vector<cli::SaveEdit> edits = ReadEdits(script, doc);
    // The tool opens for the lines only; it must log, refuse and write just
    // as the whole tree does.
    SaveDocument lines;
    Require(lines.OpenBytes(save, EntryAccess::Lines) == OpenResult::Accepted,
            "lines-only open refused what the tree accepted");
    Require(lines.EntryCount() == doc.EntryCount(), "lines-only open counted otherwise");
    std::string outcome;
    std::string linesOutcome;
    auto apply = [&edits](SaveDocument& target, std::string& result) {
        try {
            for (const std::string& line : cli::ApplyEdits(target, edits)) {
                result += line + "\n";
            }
            return true;
        } catch (const cli::CommandFailure& e) {
            result = "refused: " + e.message(); // refused edits are never written
        } catch (const std::invalid_argument& e) {
            result = std::string("cannot hold: ") + e.what(); // an edit the format cannot hold
        }
        return false;
    };
    const bool applied = apply(doc, outcome);
    Require(apply(lines, linesOutcome) == applied && linesOutcome == outcome,
            "lines-only edits logged or refused otherwise");
    if (!applied || doc.LevelIndex() < 0) {
        return 0; // the tool refuses to write without a level
    }

    const std::string written = fuzz::Written(doc, 1 + size % 53);
    Require(fuzz::Written(lines, 1 + size % 31) == written,
            "lines-only edits written otherwise than by the tree");
    SaveDocument reread;
    Require(reread.OpenBytes(written) == OpenResult::Accepted, "edited file is refused");
    fuzz::RequireSameHeader(doc, reread);
    const EntryTree& a = doc.Tree();
    const EntryTree& b = reread.Tree();
    Require(a.Count() == b.Count(), "an edit changed the number of entries");
    for (NodeId k = a.First(); k != kNoNode; k = a.Next(k)) {
        // An edit may change how a line reads (a value emptied, a "|" typed),
        // never where it stands in the tree.
        Require(b.RawLine(k) == a.ComposeLine(k), "entry not written as composed");
        Require(a.IsTable(k) == b.IsTable(k), "an edit changed a table line");
        Require(a.Parent(k) == b.Parent(k), "an edit moved an entry");
        if (!a.IsEdited(k)) {
            Require(a.Name(k) == b.Name(k) && a.Value(k) == b.Value(k),
                    "an unedited entry changed");
        } else if (!a.Value(k).empty() && a.Value(k).find('|') == std::string_view::npos) {
            Require(a.Name(k) == b.Name(k), "an edited entry lost its name");
            Require(a.Value(k) == b.Value(k), "an edited value was not kept");
        }
    }
    Require(fuzz::Written(reread, 4096) == written, "writing an edited save is not idempotent");
    return 0;
}
