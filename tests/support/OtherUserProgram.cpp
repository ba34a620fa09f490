/*
 * Gives another uid a runnable copy of a program: MakeCopy tries TMPDIR, then /tmp, copying the
 * program, the settings file beside it when there is one and the leak checker's suppressions file,
 * then checks as that uid that all of them can be read and the program run. ProgramForUser keeps
 * one result per uid and program in a static map, whose OwnedFolder removes the folder when the
 * making process exits.
 */
#include "tests/support/OtherUserProgram.h"

#include "tests/support/ChildProcess.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <grp.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace velmoria::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSettingsName = "VelmoraSavedGameEditor.ini";

// A folder removed with what it holds when the process that made it ends;
// forked children leave through _exit and never get here.
struct OwnedFolder {
    fs::path path;
    pid_t maker = ::getpid();
    ~OwnedFolder() {
        // Checked against maker so that a forked child running this destructor leaves the parent's
        // folder alone; removal errors are ignored.
        if (::getpid() == maker && !path.empty()) {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    }
};

bool CanReach(uid_t uid, const std::vector<fs::path>& files) {
    return RunInChild([&] {
               // Groups, then gid, then uid: once the uid is no longer root, the other two cannot
               // be changed. Only a result of 0 counts as reachable.
               if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
                   ::setresuid(uid, uid, uid) != 0) {
                   return 2;
               }
               for (const fs::path& f : files) {
                   if (::access(f.c_str(), R_OK) != 0) {
                       return 1;
                   }
               }
               // Only the program itself must be executable; access checks the real ids, which
               // setresuid set to uid.
               return ::access(files.front().c_str(), X_OK) == 0 ? 0 : 1;
           }) == 0;
}

// LSAN_OPTIONS as words between colons; the leak checker reads them in
// order, so the last suppressions= is the file it reads.
struct LsanOptions {
    std::vector<std::string> words;
    std::size_t suppressions = std::string::npos; // the index of that word
    std::string File() const {
        // For "verbosity=1:suppressions=/a/s", File gives "/a/s" and With("/b/s") gives
        // "verbosity=1:suppressions=/b/s".
        return suppressions == std::string::npos ? "" : words[suppressions].substr(kKey.size());
    }
    std::string With(const std::string& file) const {
        std::string joined;
        for (std::size_t i = 0; i < words.size(); ++i) {
            joined += (i == 0 ? "" : ":") + (i == suppressions ? kKey + file : words[i]);
        }
        return joined;
    }
    static inline const std::string kKey = "suppressions=";
};

LsanOptions ReadLsanOptions() {
    LsanOptions lsan;
    const char* value = std::getenv("LSAN_OPTIONS");
    const std::string options = value ? value : "";
    // The <= lets the text after the last colon form a word, so "" gives one empty word and "a::b"
    // gives "a", "", "b". Each suppressions= word moves the index, so the last one wins.
    for (std::size_t start = 0; start <= options.size();) {
        const std::size_t end = std::min(options.find(':', start), options.size());
        lsan.words.push_back(options.substr(start, end - start));
        if (lsan.words.back().rfind(LsanOptions::kKey, 0) == 0) {
            lsan.suppressions = lsan.words.size() - 1;
        }
        start = end + 1;
    }
    return lsan;
}

OtherUserProgram MakeCopy(uid_t uid, const std::string& program, OwnedFolder& folder) {
    OtherUserProgram copy;
    std::vector<std::string> bases;
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) {
        bases.emplace_back(tmp);
    }
    bases.emplace_back("/tmp");
    const fs::path source(program);
    const LsanOptions lsan = ReadLsanOptions();
    for (const std::string& base : bases) {
        std::string pattern = base + "/velmoria-as-user-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            continue;
        }
        OwnedFolder made;
        made.path = pattern;
        ::chmod(made.path.c_str(), 0755);
        std::error_code error;
        const fs::path to = made.path / source.filename();
        fs::copy_file(source, to, error);
        if (error || ::chmod(to.c_str(), 0755) != 0) {
            copy.why = "cannot copy " + program + " to " + made.path.string();
            // made's destructor removes this folder as the loop moves on to the next base; why
            // keeps the last failure.
            continue;
        }
        std::vector<fs::path> needed = {to};
        if (const fs::path settings = source.parent_path() / kSettingsName; fs::exists(settings)) {
            fs::copy_file(settings, made.path / kSettingsName, error);
            ::chmod((made.path / kSettingsName).c_str(), 0644);
            needed.push_back(made.path / kSettingsName);
        }
        copy.lsanOptions.clear();
        if (!lsan.File().empty()) {
            const fs::path suppressions = made.path / "lsan-suppressions.txt";
            fs::copy_file(lsan.File(), suppressions, error);
            ::chmod(suppressions.c_str(), 0644);
            needed.push_back(suppressions);
            copy.lsanOptions = lsan.With(suppressions.string());
        }
        if (error || !CanReach(uid, needed)) {
            copy.why = "uid " + std::to_string(uid) + " cannot run a program in " +
                       made.path.string() + " (TMPDIR or /tmp)";
            continue;
        }
        copy.program = to.string();
        copy.why.clear();
        // The folder passes to the caller's OwnedFolder; emptying made.path keeps made's
        // destructor from removing it.
        folder.path = std::exchange(made.path, {});
        return copy;
    }
    // why is still empty here only when mkdtemp failed for every base.
    if (copy.why.empty()) {
        copy.why = "no folder can be made under TMPDIR or /tmp for a program of uid " +
                   std::to_string(uid);
    }
    return copy;
}

} // namespace

const OtherUserProgram& ProgramForUser(uid_t uid, const std::string& program) {
    struct Made {
        OwnedFolder folder;
        OtherUserProgram copy;
    };
    static std::map<std::pair<uid_t, std::string>, std::unique_ptr<Made>> made;
    // A new key gets a null entry, filled once. A failed copy is kept too, so it is not retried
    // and its why stays readable.
    std::unique_ptr<Made>& entry = made[{uid, program}];
    if (!entry) {
        entry = std::make_unique<Made>();
        entry->copy = MakeCopy(uid, program, entry->folder);
    }
    return entry->copy;
}

void UseOtherUserEnvironment(const OtherUserProgram& copy) {
    if (!copy.lsanOptions.empty()) {
        ::setenv("LSAN_OPTIONS", copy.lsanOptions.c_str(), 1);
    }
}

} // namespace velmoria::testing
