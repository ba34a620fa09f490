#include "cli/CommandSupport.h"

#include "document/LevelTable.h"

#include <QFile>

namespace velmoria::cli {

bool IsHelp(const CommandContext& ctx) {
    for (const std::string& arg : ctx.args) {
        if (arg == "--help" || arg == "-h") {
            return true;
        }
    }
    return false;
}

void ExpectArgCount(const CommandContext& ctx, std::size_t count) {
    if (ctx.args.size() < count) {
        throw UsageError("missing arguments");
    }
    if (ctx.args.size() > count) {
        throw UsageError("unexpected argument \"" + ctx.args[count] + "\"");
    }
}

QString PathFromArg(const std::string& arg) {
    return QFile::decodeName(QByteArray(arg.data(), static_cast<qsizetype>(arg.size())));
}

void OpenOrFail(SaveDocument& doc, const std::string& path, EntryAccess access) {
    try {
        if (doc.Open(PathFromArg(path), access) == OpenResult::Refused) {
            throw CommandFailure(path + ": " + std::string(kRefusedMessage));
        }
    } catch (const FileError& e) {
        throw CommandFailure(e.what());
    }
}

std::string DescribeLevel(std::string_view codeAsRead, int index) {
    std::string text(codeAsRead);
    text += " (";
    text += index >= 0 ? LevelTitles[static_cast<std::size_t>(index)] : "unknown";
    text += ")";
    return text;
}

} // namespace velmoria::cli
