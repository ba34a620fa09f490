// velmoria-save edit under each fault. The tool opens and saves within one
// run, so a fault that strikes "after the open" is given as the place it
// writes to (-o) instead: a folder that is gone, a path that is a folder.

#include "tests/reliability/FaultCases.h"
#include "tests/support/OtherUserProgram.h"

namespace velmoria::reliability {
namespace {

const std::string kTool = VELMORIA_SAVE_TOOL;

// The tool has no "after the open", so FolderMovedAway has no row here.
constexpr FaultCase kCliCases[] = {
    {"FileSizeLimit", Fault::FileSizeLimit},
    {"ReadOnlySave", Fault::ReadOnlySave},
    {"OutputFolderRemoved", Fault::FolderRemoved},
    {"OutputIsAFolder", Fault::SaveReplacedByFolder},
    {"FullDisk", Fault::FullDisk},
};

Report RunCliFault(Fault fault) {
    // The tool writes its output into scratch after dropping privileges.
    const FaultScene scene(0777);
    const std::string& folder = scene.folder;
    const std::string& name = scene.name;
    const std::string& path = scene.path;
    const std::string& original = scene.original;
    // As root the read-only case runs the tool as nobody (MakeUnwritable),
    // who may not reach the build: a copy of it, then, made before the drop.
    const bool asNobody = fault == Fault::ReadOnlySave && ::geteuid() == 0;
    const testing::OtherUserProgram* copy =
        asNobody ? &testing::ProgramForUser(kNobody, kTool) : nullptr;

    return RunIsolated([&](Report& r) {
        if (copy != nullptr && copy->program.empty()) {
            r["skip"] = copy->why;
            return;
        }
        if (!scene.Prepare(fault, r)) {
            return;
        }
        const std::string tool = copy != nullptr ? copy->program : kTool;
        std::vector<std::string> argv = {tool, "edit", path, "--name", "Edited by the tool"};
        std::vector<std::string> expectedNames = {name};
        std::string target = path;
        std::function<void()> prepare;
        if (copy != nullptr) {
            prepare = [copy] { testing::UseOtherUserEnvironment(*copy); };
        }
        switch (fault) {
        case Fault::FileSizeLimit:
            prepare = [] { LimitFileSize(kSaveSize / 3); };
            break;
        case Fault::FolderRemoved: {
            const std::string gone = folder + "/gone";
            ::mkdir(gone.c_str(), 0755);
            ::rmdir(gone.c_str());
            target = gone + "/out.sav";
            break;
        }
        case Fault::SaveReplacedByFolder:
            target = folder + "/other.sav";
            ::mkdir(target.c_str(), 0755);
            WriteFile(target + "/kept", "kept");
            expectedNames.push_back("other.sav");
            break;
        default:
            break;
        }
        if (!scene.Strike(fault, r, expectedNames)) {
            return;
        }
        if (target != path) {
            argv.push_back("-o");
            argv.push_back(target);
        }
        std::sort(expectedNames.begin(), expectedNames.end());

        const ToolRun run = RunProgram(argv, scene.scratch, prepare);
        r["path"] = target;
        r["exit"] = std::to_string(run.exitCode);
        r["saved"] = run.exitCode == 0 ? "yes" : "no";
        r["error"] = run.err;
        r["log"] = run.out;
        bool intact = ReadFile(path) == original;
        if (fault == Fault::SaveReplacedByFolder) {
            intact = intact && IsFolder(target) && ReadFile(target + "/kept") == "kept";
        }
        if (fault == Fault::FolderRemoved) {
            intact = intact && !Exists(folder + "/gone");
        }
        r["intact"] = intact ? "yes" : "no";
        r["leftovers"] = Leftovers(folder, expectedNames);
        RestoreWritable(folder, path);
    });
}

class CliFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(CliFaults, EditLosesNothing) {
    const Report r = RunCliFault(GetParam().fault);
    ExpectNothingLost(r);
    if (r.count("exit") != 0) {
        EXPECT_EQ(r.at("exit"), "1") << "a failed write is exit 1";
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, CliFaults, ::testing::ValuesIn(kCliCases), CaseName);

} // namespace
} // namespace velmoria::reliability
