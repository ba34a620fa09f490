#pragma once
// Helpers shared by the commands: argument checks and opening a save.

#include "cli/Command.h"
#include "document/SaveDocument.h"

#include <string>
#include <string_view>

namespace velmoria::cli {

bool IsHelp(const CommandContext& ctx);
void ExpectArgCount(const CommandContext& ctx, std::size_t count);

// Opens a save; a file error or a refused file becomes a CommandFailure.
void OpenOrFail(SaveDocument& doc, const std::string& path, EntryAccess access = EntryAccess::Tree);

QString PathFromArg(const std::string& arg);

// "code (title)", or "code (unknown)" when the code is not in the table.
std::string DescribeLevel(std::string_view codeAsRead, int index);

} // namespace velmoria::cli
