#include "cli/CommandSupport.h"
#include "cli/TextEscapes.h"
#include "document/LevelTable.h"

#include <QJsonArray>
#include <array>
#include <cstdint>
#include <cstring>

namespace velmoria::cli {
namespace {

// One JSON document, written piece by piece: a million entries as one
// QJsonArray would take gigabytes before the first byte is out.
void PrintDocumentJson(std::ostream& out, const SaveDocument& doc) {
    QJsonObject level;
    level["code"] = JsonText(doc.LevelCodeAsRead());
    level["index"] = doc.LevelIndex();
    level["title"] = doc.LevelIndex() < 0
                         ? QJsonValue(QJsonValue::Null)
                         : QJsonValue(QString::fromUtf8(
                               LevelTitles[static_cast<std::size_t>(doc.LevelIndex())].data()));
    QJsonArray header;
    for (const std::string& line : doc.HeaderLines()) {
        header.append(JsonText(line));
    }
    out << "{\n\"saveName\": " << JsonValueText(JsonText(doc.SaveName()))
        << ",\n\"level\": " << JsonValueText(level)
        << ",\n\"headerLines\": " << JsonValueText(header) << ",\n\"entries\": [";
    const EntryTree& tree = doc.Tree();
    for (NodeId k = tree.First(); k != kNoNode; k = tree.Next(k)) {
        out << (k == 0 ? "\n" : ",\n") << JsonValueText(EntryJson(tree, k));
    }
    out << "\n]\n}\n";
}

// Bytes that may call for quoting: control characters, the quote, and the
// blank (which only matters in " = " or at either end).
constexpr std::array<bool, 256> kWatched = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c) {
        t[static_cast<std::size_t>(c)] = true;
    }
    t[0x7f] = t['"'] = t[' '] = true;
    return t;
}();

// A quick test that lets most names and values through untouched;
// ListedText makes the final choice. Eight bytes at a time: a byte below
// 0x20 or equal to one of the others sets the top bit of its lane.
bool NeedsListing(std::string_view text) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    auto zeroLane = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighs; };
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t x;
        std::memcpy(&x, text.data() + i, 8);
        // Bytes of 0x80 and up are never watched: their lanes are masked off.
        const std::uint64_t low = (x | kHighs) - 0x20 * kOnes; // top bit clear: below 0x20
        const std::uint64_t hits = (~low & kHighs) | zeroLane(x ^ (' ' * kOnes)) |
                                   zeroLane(x ^ ('"' * kOnes)) | zeroLane(x ^ (0x7f * kOnes));
        if ((hits & ~x & kHighs) != 0) {
            return true;
        }
    }
    for (; i < text.size(); ++i) {
        if (kWatched[static_cast<unsigned char>(text[i])]) {
            return true;
        }
    }
    return false;
}

} // namespace

int RunShow(CommandContext& ctx) {
    SaveDocument doc;
    if (ctx.args.Has("--json")) {
        OpenOrFail(doc, ctx.args.operands[0]);
        PrintDocumentJson(ctx.out, doc);
        return kExitOk;
    }
    // The save is read in pieces and each entry written as it is read: a
    // million entries pass through one large buffer, and neither the file
    // nor a tree of it is held; most need no quoting, which one scan of
    // their bytes tells.
    constexpr std::size_t kFlushAt = std::size_t{1} << 20;
    std::string text;
    bool headed = false;
    auto head = [&] {
        text = "Save name: " + ListedText(doc.SaveName(), false) + "\n";
        text += "Level: " + DescribeLevel(doc.LevelCodeAsRead(), doc.LevelIndex()) + "\n";
        text.reserve(kFlushAt + 4096);
        headed = true;
    };
    doc.VisitOnOpen([&](const EntryLineView& entry) {
        if (!headed) {
            head();
        }
        if (entry.isChild) {
            text += "  ";
        }
        // Name and value lie in the line as read: one test of it clears both.
        const bool plain = !NeedsListing(entry.line);
        if (!plain && NeedsListing(entry.name)) {
            text += ListedText(entry.name, true);
        } else {
            text += entry.name;
        }
        if (!entry.value.empty()) {
            text += " = ";
            if (!plain && NeedsListing(entry.value)) {
                text += ListedText(entry.value, false);
            } else {
                text += entry.value;
            }
        }
        text += '\n';
        if (text.size() >= kFlushAt) {
            ctx.out.write(text.data(), static_cast<std::streamsize>(text.size()));
            text.clear();
        }
    });
    OpenOrFail(doc, ctx.args.operands[0], kExitFailed, EntryAccess::Found);
    if (!headed) {
        head();
    }
    ctx.out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return kExitOk;
}

} // namespace velmoria::cli
