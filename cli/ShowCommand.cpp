#include "cli/CommandSupport.h"
#include "cli/TextEscapes.h"
#include "document/LevelTable.h"

#include <QJsonArray>
#include <array>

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
// ListedText makes the final choice.
bool NeedsListing(std::string_view text) {
    for (const char ch : text) {
        if (kWatched[static_cast<unsigned char>(ch)]) {
            return true;
        }
    }
    return false;
}

} // namespace

int RunShow(CommandContext& ctx) {
    SaveDocument doc;
    OpenOrFail(doc, ctx.args.operands[0]);
    if (ctx.args.Has("--json")) {
        PrintDocumentJson(ctx.out, doc);
        return kExitOk;
    }
    std::string text = "Save name: " + ListedText(doc.SaveName(), false) + "\n";
    text += "Level: " + DescribeLevel(doc.LevelCodeAsRead(), doc.LevelIndex()) + "\n";
    // A million entries are written through one large buffer; most need no
    // quoting, which one scan of their bytes tells.
    constexpr std::size_t kFlushAt = std::size_t{1} << 20;
    text.reserve(kFlushAt + 4096);
    const EntryTree& tree = doc.Tree();
    for (NodeId k = tree.First(); k != kNoNode; k = tree.Next(k)) {
        if (tree.IsChild(k)) {
            text += "  ";
        }
        const std::string_view name = tree.Name(k);
        if (NeedsListing(name)) {
            text += ListedText(name, true);
        } else {
            text += name;
        }
        const std::string_view value = tree.Value(k);
        if (!value.empty()) {
            text += " = ";
            if (NeedsListing(value)) {
                text += ListedText(value, false);
            } else {
                text += value;
            }
        }
        text += '\n';
        if (text.size() >= kFlushAt) {
            ctx.out.write(text.data(), static_cast<std::streamsize>(text.size()));
            text.clear();
        }
    }
    ctx.out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return kExitOk;
}

} // namespace velmoria::cli
