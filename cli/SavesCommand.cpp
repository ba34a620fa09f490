// Listing the saves found where the player's game keeps them.

#include "cli/Command.h"
#include "cli/CommandSupport.h"
#include "cli/JsonWriter.h"
#include "cli/TextEscapes.h"
#include "cli/TimeText.h"
#include "games/SaveFinder.h"
#include "platform/File.h"

namespace velmoria::cli {
namespace {

// Names, codes and paths are bytes, and go out by the rule of every JSON
// the tool writes (document/Cp1252Utf8.h): one character per byte, so a
// script turns each back into exactly the bytes, a path into the file.
void WriteFolder(JsonWriter& json, const games::ProfilesFolder& f) {
    json.BeginObject();
    json.Key("launcher");
    json.Word(games::LauncherName(f.launcher));
    json.Key("path");
    json.Bytes(platform::PathText(f.path));
    json.Key("prefix");
    json.Bytes(platform::PathText(f.prefix));
    json.Key("virtualStore");
    json.Boolean(f.virtualStore);
    json.EndObject();
}

void WriteSave(JsonWriter& json, const games::FoundSave& s) {
    json.BeginObject();
    json.Key("folder");
    WriteFolder(json, s.folder);
    json.Key("levelCode");
    json.Bytes(s.summary.levelCode);
    json.Key("levelTitle");
    if (s.levelTitle.empty()) {
        json.Null();
    } else {
        json.Text(s.levelTitle);
    }
    json.Key("modified");
    json.Text(TimeText(s.summary.modified, true));
    json.Key("path");
    json.Bytes(platform::PathText(s.path));
    json.Key("saveName");
    json.Bytes(s.summary.saveName);
    json.EndObject();
}

} // namespace

int RunSaves(CommandContext& ctx) {
    const bool json = ctx.args.Has("--json");
    const games::SearchRoots roots = games::SearchRootsFromEnvironment();
    const std::vector<games::ProfilesFolder> folders = games::FindProfilesFolders(roots);
    const std::vector<games::FoundSave> saves = games::ListSaves(folders, roots);
    if (json) {
        JsonWriter out(ctx.out);
        out.BeginObject();
        out.Key("folders");
        out.BeginArray();
        for (const games::ProfilesFolder& f : folders) {
            WriteFolder(out, f);
        }
        out.EndArray();
        out.Key("saves");
        out.BeginArray();
        for (const games::FoundSave& s : saves) {
            WriteSave(out, s);
        }
        out.EndArray();
        out.EndObject();
        out.Finish();
        return kExitOk;
    }
    for (const games::FoundSave& s : saves) {
        ctx.out << TimeText(s.summary.modified, false) << '\t' << VisibleText(s.summary.saveName)
                << '\t' << VisibleText(s.summary.levelCode) << '\t'
                << (s.levelTitle.empty() ? std::string_view("unknown") : s.levelTitle) << '\t'
                << ShownPath(platform::PathText(s.path)) << '\n';
    }
    if (saves.empty()) {
        ctx.err << "No saved games found in the game's folders.\n";
    }
    return kExitOk;
}

} // namespace velmoria::cli
