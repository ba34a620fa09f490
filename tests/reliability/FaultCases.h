#pragma once
// The faults a save must survive, run the same way through any front end
// that opens a file and later saves it (the core, the window).

#include "tests/reliability/FaultSupport.h"

#include <iostream>
#include <memory>

namespace velmoria::reliability {

enum class Fault {
    FileSizeLimit,        // RLIMIT_FSIZE hit part-way through the new file
    UnwritableFolder,     // the folder refuses new files (privileges dropped)
    ReadOnlySave,         // the save itself may not be written (privileges dropped)
    FolderRemoved,        // the folder is deleted after the open
    FolderMovedAway,      // the folder is renamed after the open
    SaveReplacedByFolder, // the save's path becomes a folder after the open
    FullDisk,             // a tiny tmpfs with almost no room left
};

struct FaultCase {
    const char* name;
    Fault fault;
};

inline constexpr FaultCase kFaultCases[] = {
    {"FileSizeLimit", Fault::FileSizeLimit},
    {"UnwritableFolder", Fault::UnwritableFolder},
    {"ReadOnlySave", Fault::ReadOnlySave},
    {"FolderRemoved", Fault::FolderRemoved},
    {"FolderMovedAway", Fault::FolderMovedAway},
    {"SaveReplacedByFolder", Fault::SaveReplacedByFolder},
    {"FullDisk", Fault::FullDisk},
};

inline void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

inline std::string CaseName(const ::testing::TestParamInfo<FaultCase>& info) {
    return info.param.name;
}

// A front end under test, living in the child only.
class Surface {
public:
    virtual ~Surface() = default;
    // Opens the save and makes an edit, so the new file differs. Empty when
    // that worked, else what went wrong.
    virtual std::string OpenAndEdit(const std::string& path) = 0;
    // Saves to the path it opened. Fills "saved" (yes/no), "error" (the
    // error text shown or thrown) and "log" (what the user was told).
    virtual void Save(Report& report) = 0;
};

inline constexpr std::size_t kSaveSize = 48 * 1024;
inline constexpr std::size_t kDiskSize = 256 * 1024;

// A save alone in its folder, beside a scratch folder for the front end.
struct FaultScene {
    explicit FaultScene(mode_t scratchMode) {
        ::mkdir(folder.c_str(), 0755);
        ::mkdir(scratch.c_str(), scratchMode);
        ::chmod(scratch.c_str(), scratchMode);
    }
    // In the child: the disk for the full-disk case, then the original.
    // False, with the reason in the report, when the case cannot be set up.
    bool Prepare(Fault fault, Report& r) const {
        std::string why;
        if (fault == Fault::FullDisk && !MountTinyDisk(folder, kDiskSize, why)) {
            r["skip"] = why;
            return false;
        }
        if (!WriteFile(path, original)) {
            r["untested"] = "cannot write the original";
            return false;
        }
        return true;
    }

    // In the child: the faults every front end meets the same way, the
    // folder or save made unwritable and the disk filled. False, with the
    // reason in the report, when the fault cannot be made here.
    bool Strike(Fault fault, Report& r, std::vector<std::string>& expectedNames) const {
        std::string why;
        switch (fault) {
        case Fault::UnwritableFolder:
        case Fault::ReadOnlySave:
            if (!MakeUnwritable(folder, path, fault == Fault::ReadOnlySave, why)) {
                r["untested"] = why;
                return false;
            }
            return true;
        case Fault::FullDisk:
            if (!FillDisk(folder, 8192, why)) {
                r["skip"] = why;
                return false;
            }
            expectedNames.push_back("filler");
            std::sort(expectedNames.begin(), expectedNames.end());
            return true;
        default:
            return true;
        }
    }

    TempFolder temp;
    const std::string folder = temp.path() + "/saves";
    const std::string scratch = temp.path() + "/scratch";
    const std::string name = "profile.sav";
    const std::string path = folder + "/" + name;
    const std::string original = FixtureSave(kSaveSize);
};

// Names in folder other than the expected ones, each followed by a space.
inline std::string Leftovers(const std::string& folder, const std::vector<std::string>& expected) {
    std::string leftovers;
    for (const std::string& n : ListFolder(folder)) {
        if (std::find(expected.begin(), expected.end(), n) == expected.end()) {
            leftovers += n + " ";
        }
    }
    return leftovers;
}

// Runs one fault through a surface made in the child. The report says what
// happened and whether the original and the folder are as before.
// make gets a scratch folder of its own, outside the folder under test.
inline Report RunFault(Fault fault,
                       const std::function<std::unique_ptr<Surface>(const std::string&)>& make) {
    const FaultScene scene(0755);
    const std::string& folder = scene.folder;
    const std::string& name = scene.name;
    const std::string& path = scene.path;
    const std::string& original = scene.original;

    return RunIsolated([&](Report& r) {
        r["path"] = path;
        if (!scene.Prepare(fault, r)) {
            return;
        }
        std::unique_ptr<Surface> surface = make(scene.scratch);
        if (const std::string failed = surface->OpenAndEdit(path); !failed.empty()) {
            r["untested"] = "open failed: " + failed;
            return;
        }

        std::vector<std::string> expectedNames = {name};
        std::string originalAt = path;
        std::string listed = folder;
        switch (fault) {
        case Fault::FileSizeLimit:
            LimitFileSize(kSaveSize / 3);
            break;
        case Fault::FolderRemoved:
            RemoveTree(folder);
            break;
        case Fault::FolderMovedAway:
            ::rename(folder.c_str(), (folder + ".moved").c_str());
            originalAt = folder + ".moved/" + name;
            listed = folder + ".moved";
            break;
        case Fault::SaveReplacedByFolder:
            ::unlink(path.c_str());
            ::mkdir(path.c_str(), 0755);
            WriteFile(path + "/kept", "kept");
            break;
        default:
            break;
        }
        if (!scene.Strike(fault, r, expectedNames)) {
            return;
        }

        r["error"] = "";
        r["log"] = "";
        surface->Save(r);

        // Where the original was, it must still be as it was.
        switch (fault) {
        case Fault::FolderRemoved:
            r["intact"] = Exists(folder) ? "the removed folder came back" : "yes";
            break;
        case Fault::SaveReplacedByFolder:
            r["intact"] = IsFolder(path) && ReadFile(path + "/kept") == "kept"
                              ? "yes"
                              : "the folder in the save's place was changed";
            break;
        case Fault::FolderMovedAway:
            if (Exists(folder)) {
                r["intact"] = "the moved folder was made again";
                break;
            }
            [[fallthrough]];
        default:
            r["intact"] = ReadFile(originalAt) == original ? "yes" : "the original changed";
            break;
        }
        r["leftovers"] = fault == Fault::FolderRemoved ? "" : Leftovers(listed, expectedNames);
        RestoreWritable(folder, path);
    });
}

// What every fault must give: an error naming the file, nothing reported
// as saved, the original as it was, and no temporary file left behind.
inline void ExpectNothingLost(const Report& r) {
    if (const auto skip = r.find("skip"); skip != r.end()) {
        GTEST_SKIP() << "not possible here: " << skip->second;
    }
    ASSERT_EQ(r.count("untested"), 0u) << r.at("untested");
    ASSERT_EQ(r.count("saved"), 1u) << "the child did not save";
    const std::string& path = r.at("path");
    std::cout << "    reported: " << r.at("error") << "\n";
    EXPECT_EQ(r.at("saved"), "no");
    EXPECT_NE(r.at("error").find("\"" + path + "\""), std::string::npos)
        << "error does not name the file: " << r.at("error");
    EXPECT_EQ(r.at("log").find(kSavedLine), std::string::npos) << r.at("log");
    EXPECT_EQ(r.at("intact"), "yes");
    EXPECT_EQ(r.at("leftovers"), "");
}

} // namespace velmoria::reliability
