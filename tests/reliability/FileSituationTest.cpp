// The file situations a save meets on a real machine, through the core:
// links, hard links, foreign owners, ACLs and attributes, special files,
// long names, a file changed after Open, and a kill at every step of both
// ways of writing. Each case states what the save must keep.

#include "cli/Command.h"
#include "document/EditLock.h"
#include "document/SaveDocument.h"
#include "tasks/TaskList.h"
#include "tests/reliability/FaultSupport.h"

#include <chrono>
#include <csignal>
#include <sstream>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <thread>

namespace velmoria::reliability {
namespace {

using testing::UniqueFd;

constexpr uid_t kPlayer = 4242; // a spare uid standing for the player
// Spare group ids, distinct from each other and from kPlayer, so a setup can tell a kept group
// from one that a setgid folder would hand to a newly created file.
constexpr gid_t kPlayerGroup = 4243;
constexpr gid_t kFolderGroup = 4244;

// What a situation requires to survive the save. Only fields set to true are asserted, so by
// default owner and mode are checked and inode and attributes are not.
struct Kept {
    bool inode = false; // the same inode: hard links and in-place rewrites
    bool owner = true;  // owner and group
    bool mode = true;
    bool attributes = false; // the ACL and a user.* attribute
};

// The files of one situation, set to the plain case and then rewritten by the setup. Members
// initialize in declaration order, so dir and save can be built from temp only because temp is
// declared first.
struct Scene {
    TempFolder temp;
    std::string dir = temp.path();
    std::string save = dir + "/profile.sav";
    std::string opened = save; // the name given to Open
    // Every name the folder must hold after the save. It is compared as one joined string against
    // the folder listing, so entries must be given in the order ListFolder yields them.
    std::vector<std::string> names = {"profile.sav"};
    std::string original = FixtureSave(8 * 1024);
};

// One row of the parameter table: name becomes the test name, setup shapes the scene, and kept
// picks which properties are asserted afterwards.
struct Situation {
    const char* name;
    // Sets the scene up in the child; a reason when it cannot be done here.
    std::string (*setup)(Scene&);
    Kept kept;
};

std::string Xattr(const std::string& path, const char* name) {
    char value[4096];
    const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? std::string("<none>") : std::string(value, static_cast<std::size_t>(n));
}

// Called after the chown calls, whose failures are ignored. A run without root therefore returns a
// skip reason instead of checking a scene that was never built; an empty string means go on.
std::string NeedRoot() {
    return ::geteuid() == 0 ? "" : "needs root to give the file another owner";
}

// Each setup runs after the original is written at scene.save. An empty return lets the save
// proceed, and any other text becomes the skip message.
const Situation kSituations[] = {
    {"PlainFile", [](Scene&) { return std::string(); }, {}},
    {"RelativeLink",
     [](Scene& s) {
         ::symlink("profile.sav", (s.dir + "/link.sav").c_str());
         // Open goes through the link while save still names the target, so the stats inspect the
         // target, and link.sav must still be a link afterwards.
         s.opened = s.dir + "/link.sav";
         s.names = {"link.sav", "profile.sav"};
         return std::string();
     },
     {}},
    {"AbsoluteLinkChain",
     [](Scene& s) {
         ::symlink(s.save.c_str(), (s.dir + "/b.sav").c_str());
         ::symlink("b.sav", (s.dir + "/a.sav").c_str());
         // a.sav points relatively to b.sav, which points to the absolute save path. Both links
         // must survive, and only the final target receives the bytes.
         s.opened = s.dir + "/a.sav";
         s.names = {"a.sav", "b.sav", "profile.sav"};
         return std::string();
     },
     {}},
    {"HardLink",
     [](Scene& s) {
         ::link(s.save.c_str(), (s.dir + "/other.sav").c_str());
         // other.sav shares the inode. With kept.inode set, the test also requires other.sav to
         // read the same bytes as profile.sav afterwards, which a new file renamed over
         // profile.sav would not give.
         s.names = {"other.sav", "profile.sav"};
         return std::string();
     },
     {.inode = true}},
    {"ForeignOwner0600",
     [](Scene& s) {
         ::chown(s.save.c_str(), kPlayer, kPlayerGroup);
         ::chmod(s.save.c_str(), 0600);
         // A foreign owner with mode 0600: the save, run as root, must leave that owner, group and
         // mode on the file it writes.
         return NeedRoot();
     },
     {}},
    {"SetgidFolder",
     [](Scene& s) {
         ::chown(s.dir.c_str(), 0, kFolderGroup);
         ::chmod(s.dir.c_str(), 02777);
         ::chown(s.save.c_str(), 0, kPlayerGroup);
         // The folder is setgid with group kFolderGroup, and the file has group kPlayerGroup. A
         // new file created in that folder would take kFolderGroup, so the default owner check
         // catches a lost group.
         return NeedRoot();
     },
     {}},
    {"SetuidSetgidBits",
     [](Scene& s) {
         ::chown(s.save.c_str(), kPlayer, kPlayerGroup);
         ::chmod(s.save.c_str(), 06750);
         // chown comes before chmod because a change of owner can clear set-id bits. The mode
         // check compares all 07777 bits, so 06750 must come out unchanged.
         return NeedRoot();
     },
     {}},
    {"AclAndUserAttribute",
     [](Scene& s) {
         // A file system that refuses user attributes makes this situation a skip rather than a
         // failure.
         if (::setxattr(s.save.c_str(), "user.velmoria", "kept", 4, 0) != 0) {
             return std::string("no user attributes on this file system");
         }
         // Adds an ACL entry for kPlayer and sets the group bits. setfacl runs through the shell,
         // so a missing tool also ends in the skip below.
         const std::string acl =
             "setfacl -m u:" + std::to_string(kPlayer) + ":r--,g::r-- " + s.save;
         if (std::system(acl.c_str()) != 0) {
             return std::string("no ACLs here (setfacl failed)");
         }
         return std::string();
     },
     {.attributes = true}},
    {"WritableFileInUnwritableFolder",
     [](Scene& s) {
         ::chmod(s.save.c_str(), 0666);
         // A data folder beside temp, writable by anyone, becomes XDG_DATA_HOME, so the data home
         // stays writable while the save's own folder does not.
         const std::string data = s.temp.path() + "-data";
         ::mkdir(data.c_str(), 0777);
         ::chmod(data.c_str(), 0777);
         ::setenv("XDG_DATA_HOME", data.c_str(), 1);
         // Root ignores directory write bits, so a root run drops to nobody instead; any other
         // user simply makes the folder read-only.
         if (::geteuid() == 0) {
             if (!testing::DropToNobody()) {
                 return std::string("cannot drop privileges");
             }
         } else {
             ::chmod(s.dir.c_str(), 0555);
         }
         // The probe proves this process cannot create entries in the folder; if it can, the scene
         // is skipped. With no new file possible beside it, the save must rewrite in place, which
         // kept.inode asserts.
         const int probe = ::open((s.dir + "/probe").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
         if (probe >= 0) {
             ::close(probe);
             return std::string("the folder stays writable");
         }
         return std::string();
     },
     {.inode = true}},
    {"OwnerThisUserCannotGive",
     [](Scene& s) {
         // Only root can give the file to kPlayer before dropping to nobody.
         if (::geteuid() != 0) {
             return std::string("needs root to make the other user's file");
         }
         ::chown(s.save.c_str(), kPlayer, kPlayerGroup);
         ::chmod(s.save.c_str(), 0666);
         ::chmod(s.dir.c_str(), 0777);
         // The folder is 0777, so nobody could create a file there, but that file would belong to
         // nobody. Keeping kPlayer as owner, which is checked by default, requires the in-place
         // way, which is why inode is asserted.
         const std::string data = s.temp.path() + "-data";
         ::mkdir(data.c_str(), 0777);
         ::chmod(data.c_str(), 0777);
         ::setenv("XDG_DATA_HOME", data.c_str(), 1);
         return testing::DropToNobody() ? std::string() : std::string("cannot drop privileges");
     },
     {.inode = true}},
    {"NameOf255Bytes",
     [](Scene& s) {
         // 255 bytes is the usual NAME_MAX of Linux file systems, so no longer name can be made
         // from this one.
         const std::string name(255, 'n');
         ::rename(s.save.c_str(), (s.dir + "/" + name).c_str());
         // Both save and opened now name the renamed file, so Open, the stats and the read-back
         // all use it.
         s.save = s.opened = s.dir + "/" + name;
         s.names = {name};
         return std::string();
     },
     {}},
};

// gtest calls this to print a parameter, so failure messages show the situation's name instead of
// raw struct bytes.
void PrintTo(const Situation& c, std::ostream* os) {
    *os << c.name;
}

class FileSituations : public ::testing::TestWithParam<Situation> {};

// Setup, Open and Save all run inside RunIsolated, the child named at Situation::setup. The
// setenv, folder chmod and privilege drops stay there, and only the string Report comes back for
// the assertions.
TEST_P(FileSituations, SaveWritesTheOpenedFileAndKeepsWhatItIs) {
    const Situation& c = GetParam();
    Scene scene;
    const Report r = RunIsolated([&](Report& out) {
        // The original is written inside the lambda, before setup, because setups rename it, chown
        // it and link to it.
        WriteFile(scene.save, scene.original);
        if (const std::string skip = c.setup(scene); !skip.empty()) {
            out["skip"] = skip;
            return;
        }
        // stat follows links, so before and after both describe the final target, never a link
        // named by opened.
        struct stat before {};
        ::stat(scene.save.c_str(), &before);
        const std::string acl = Xattr(scene.save, "system.posix_acl_access");
        const std::string attribute = Xattr(scene.save, "user.velmoria");
        SaveDocument doc;
        // Any exception becomes the error text, so the checks that follow still run and report the
        // file's state.
        try {
            doc.Open(scene.opened);
            doc.SetSaveName("Edited");
            doc.Save(scene.opened);
            out["error"] = "";
        } catch (const std::exception& e) {
            out["error"] = e.what();
        }
        struct stat after {};
        ::stat(scene.save.c_str(), &after);
        // A substring check: the save counts as written when the name set above appears in the
        // form this test expects.
        out["written"] =
            ReadFile(scene.save).find("Edited\nbvwc\n") != std::string::npos ? "yes" : "no";
        // "same" means the file was rewritten in place; "new" means a different file now stands at
        // that path.
        out["inode"] = before.st_ino == after.st_ino ? "same" : "new";
        out["owner"] =
            before.st_uid == after.st_uid && before.st_gid == after.st_gid ? "kept" : "lost";
        // The 07777 mask keeps the permission, set-id and sticky bits and drops the file-type
        // bits.
        out["mode"] = (before.st_mode & 07777) == (after.st_mode & 07777) ? "kept" : "lost";
        out["attributes"] = acl == Xattr(scene.save, "system.posix_acl_access") &&
                                    attribute == Xattr(scene.save, "user.velmoria")
                                ? "kept"
                                : "lost";
        // Joining with spaces lets one string comparison catch both stray temporaries and lost
        // names. For example, {"link.sav", "profile.sav"} becomes "link.sav profile.sav ".
        std::string names;
        for (const std::string& n : ListFolder(scene.dir)) {
            names += n + " ";
        }
        out["names"] = names;
        std::string expected;
        for (const std::string& n : scene.names) {
            expected += n + " ";
        }
        out["expected"] = expected;
        out["links"] = "kept";
        // lstat sees each entry itself. Every name except the two regular files and the 255-byte
        // name must still be a link, and a name that is gone leaves st zeroed and is reported the
        // same way.
        for (const std::string& n : scene.names) {
            struct stat st {};
            ::lstat((scene.dir + "/" + n).c_str(), &st);
            if (n != "profile.sav" && n != "other.sav" && n.size() < 255 && !S_ISLNK(st.st_mode)) {
                out["links"] = n + " is no longer a link";
            }
        }
        // This applies only to in-place situations. When other.sav exists (ReadFile answers
        // "<missing>" otherwise), it must hold the same bytes as the save, or the two names have
        // been split.
        if (c.kept.inode && ReadFile(scene.dir + "/other.sav") != "<missing>" &&
            ReadFile(scene.dir + "/other.sav") != ReadFile(scene.save)) {
            out["links"] = "the other name kept the old bytes";
        }
    });
    // The data folder lies beside temp, not inside it, so it is removed here after the child has
    // finished.
    RemoveTree(scene.temp.path() + "-data");
    if (r.count("skip") != 0) {
        GTEST_SKIP() << r.at("skip");
    }
    // Exactly one error entry shows the lambda got past setup to Open and Save; without it the
    // child ended before reaching them.
    ASSERT_EQ(r.count("error"), 1u);
    EXPECT_EQ(r.at("error"), "");
    EXPECT_EQ(r.at("written"), "yes");
    EXPECT_EQ(r.at("names"), r.at("expected")) << "a stray file or a lost name";
    EXPECT_EQ(r.at("links"), "kept");
    if (c.kept.inode) {
        EXPECT_EQ(r.at("inode"), "same");
    }
    if (c.kept.owner) {
        EXPECT_EQ(r.at("owner"), "kept");
    }
    if (c.kept.mode) {
        EXPECT_EQ(r.at("mode"), "kept");
    }
    if (c.kept.attributes) {
        EXPECT_EQ(r.at("attributes"), "kept");
    }
}

// The fourth argument names each instance after its situation, for example
// Situations/FileSituations.SaveWritesTheOpenedFileAndKeepsWhatItIs/HardLink.
INSTANTIATE_TEST_SUITE_P(Situations, FileSituations, ::testing::ValuesIn(kSituations),
                         [](const ::testing::TestParamInfo<Situation>& info) {
                             return std::string(info.param.name);
                         });

// Not a regular file: refused at once, nothing waits on a FIFO.
TEST(FileSituations, OpenRefusesAnythingButARegularFileWithoutBlocking) {
    TempFolder temp;
    const std::string fifo = temp.File("fifo.sav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string device = temp.File("device.sav");
    // The link leads to /dev/null, a character device, which Open must refuse even though the name
    // looks like a save.
    ASSERT_EQ(::symlink("/dev/null", device.c_str()), 0);
    const std::string socketPath = temp.File("socket.sav");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // snprintf bounds the copy to sun_path and always ends it with a terminator.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string folder = temp.File("folder.sav");
    ::mkdir(folder.c_str(), 0755);
    const std::string huge = temp.File("huge.sav");
    ASSERT_TRUE(WriteFile(huge, std::string(8, '\0')));
    // truncate makes a sparse file of exactly kMaxSaveSize bytes without writing them, so the
    // limit itself is shown to be refused.
    ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(kMaxSaveSize)), 0);
    for (const std::string& path : {fifo, device, socketPath, folder, huge}) {
        SaveDocument doc;
        ::alarm(10); // a FIFO that blocked would end the test here
        try {
            doc.Open(path);
            ADD_FAILURE() << path << " was opened";
        } catch (const FileError& e) {
            // The message must quote the path as given, so the user sees which name was refused.
            EXPECT_NE(std::string(e.what()).find("\"" + path + "\""), std::string::npos)
                << e.what();
        }
        ::alarm(0);
    }
    ::close(sock);
}

// A link put in the save's place after Open is never written through.
TEST(FileSituations, ALinkSwappedInAfterOpenIsNotFollowed) {
    TempFolder temp;
    const std::string save = temp.File("profile.sav");
    const std::string secret = temp.File("secret");
    ASSERT_TRUE(WriteFile(save, FixtureSave(4096)));
    ASSERT_TRUE(WriteFile(secret, "root only"));
    SaveDocument doc;
    ASSERT_EQ(doc.Open(save), OpenResult::Accepted);
    // After unlink and symlink, the name points at secret. The document must report a change, and
    // Save must refuse to write through the link.
    ASSERT_EQ(::unlink(save.c_str()), 0);
    ASSERT_EQ(::symlink(secret.c_str(), save.c_str()), 0);
    EXPECT_TRUE(doc.ChangedOnDisk());
    EXPECT_THROW(doc.Save(save), FileError);
    // secret is untouched, the name is still a link, and exactly two names remain, so no temporary
    // was left either.
    EXPECT_EQ(ReadFile(secret), "root only");
    struct stat st {};
    ASSERT_EQ(::lstat(save.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ListFolder(temp.path()), (std::vector<std::string>{"profile.sav", "secret"}));
}

// The same size and a new time still count as changed; the own save does not.
TEST(FileSituations, AChangeOnDiskIsSeenByTheBytes) {
    TempFolder temp;
    const std::string save = temp.File("profile.sav");
    const std::string original = FixtureSave(4096);
    ASSERT_TRUE(WriteFile(save, original));
    SaveDocument doc;
    ASSERT_EQ(doc.Open(save), OpenResult::Accepted);
    EXPECT_FALSE(doc.ChangedOnDisk());
    std::string rewritten = original;
    rewritten[rewritten.size() - 3] ^= 1; // same size, one byte differs
    ASSERT_TRUE(WriteFile(save, rewritten));
    EXPECT_TRUE(doc.ChangedOnDisk());
    // Writing the original bytes back makes the file unchanged again, which shows the check
    // compares content rather than the modification time.
    ASSERT_TRUE(WriteFile(save, original));
    EXPECT_FALSE(doc.ChangedOnDisk());
    doc.SetSaveName("Mine");
    doc.Save(save);
    // After its own save, the document's reference becomes the bytes it wrote, so the original now
    // counts as a change.
    EXPECT_FALSE(doc.ChangedOnDisk()) << "its own save is no change";
    ASSERT_TRUE(WriteFile(save, original));
    EXPECT_TRUE(doc.ChangedOnDisk());
    // A file that has vanished also counts as changed.
    ASSERT_EQ(::unlink(save.c_str()), 0);
    EXPECT_TRUE(doc.ChangedOnDisk());
}

// The next save removes the temporaries of its own file, and nothing else.
TEST(FileSituations, TheNextSaveRemovesOnlyItsOwnLeftovers) {
    TempFolder temp;
    const std::string save = temp.File("profile.sav");
    ASSERT_TRUE(WriteFile(save, FixtureSave(4096)));
    // The expected list below shows the cleanup removes own with its six-character suffix, but
    // keeps lookalike, which has one character more, and otherFile, which belongs to another save.
    const std::string own = TemporaryPrefix("profile.sav") + "abc123";
    const std::string otherFile = TemporaryPrefix("other.sav") + "abc123";
    const std::string lookalike = TemporaryPrefix("profile.sav") + "abc1234";
    for (const std::string& n : {own, otherFile, lookalike}) {
        ASSERT_TRUE(WriteFile(temp.File(n), "left"));
    }
    SaveDocument doc;
    ASSERT_EQ(doc.Open(save), OpenResult::Accepted);
    doc.Save(save);
    std::vector<std::string> expected = {otherFile, lookalike, "profile.sav"};
    // Sorted so it can be compared against ListFolder's order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListFolder(temp.path()), expected);
}

// Settings that would hang or exhaust the memory are refused, naming the file.
TEST(FileSituations, SettingsMustBeASmallRegularFile) {
    TempFolder temp;
    const std::string fifo = temp.File("fifo.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string zero = temp.File("zero.ini");
    // /dev/zero never ends, so the reader must refuse it by kind rather than read it; the alarm
    // turns a hang into a failure.
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    const std::string big = temp.File("big.ini");
    ASSERT_TRUE(WriteFile(big, "[a]\n"));
    // A sparse file of exactly kMaxSettingsSize bytes: a file at the limit is refused.
    ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(kMaxSettingsSize)), 0);
    for (const std::string& path : {fifo, zero, big}) {
        ::alarm(10);
        try {
            LoadTasks(path);
            ADD_FAILURE() << path << " was read";
        } catch (const FileError& e) {
            EXPECT_NE(std::string(e.what()).find("\"" + path + "\""), std::string::npos)
                << e.what();
        }
        ::alarm(0);
    }
}

// A kill at any step of either way leaves the old or the complete new
// file and, after the next save, nothing else.
struct KillCase {
    // The step name passed to the replace-step hook at which the child kills itself.
    const char* step;
    bool hardLink; // a second name forces the in-place way
};

void PrintTo(const KillCase& c, std::ostream* os) {
    *os << c.step;
}

// A save about to be interrupted at one step of its replace: the file, a
// second link to it when the in-place way is wanted, the data folder its
// verified copy goes to, and the bytes the save would write.
struct InterruptedSave {
    // The longer name makes the new bytes differ in size from the old, so after a kill the content
    // shows which file stands.
    static constexpr const char* kLongerName =
        "A longer name, so the rewrite is longer than the old file";

    TempFolder temp;
    std::string save = temp.File("profile.sav");
    std::string original = FixtureSave(16 * 1024);
    std::vector<std::string> names = {"profile.sav"};
    // Kept outside temp, so listings of temp show only the save, its links and temporaries.
    std::string data = temp.path() + "-data";
    std::string newBytes;

    // False (with a failure recorded) when the scene could not be made.
    bool Make(bool hardLink) {
        if (!WriteFile(save, original)) {
            ADD_FAILURE() << "cannot write " << save;
            return false;
        }
        if (hardLink) {
            if (::link(save.c_str(), temp.File("other.sav").c_str()) != 0) {
                ADD_FAILURE() << "cannot link " << save;
                return false;
            }
            // Inserted at the front to keep names in listing order: "other.sav" before
            // "profile.sav".
            names.insert(names.begin(), "other.sav");
        }
        // A separate document with the same edit yields the exact bytes a finished save writes, to
        // compare against after a kill.
        SaveDocument expected;
        Edit(expected);
        newBytes = expected.ComposeAll();
        return true;
    }
    // The edit every process of the scene makes, with the copy in data.
    void Edit(SaveDocument& doc) const {
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        doc.Open(save);
        doc.SetSaveName(kLongerName);
    }
};

// Renaming steps use a single name. The hard link forces the in-place steps copy-kept, rewritten
// and truncated.
const KillCase kKillCases[] = {
    {"temporary-created", false}, {"temporary-written", false}, {"temporary-flushed", false},
    {"renamed", false},           {"folder-flushed", false},    {"copy-kept", true},
    {"rewritten", true},          {"truncated", true},
};

// A hook that captures nothing cannot see c, so the step reaches it through this global, set in
// the child before the hook is installed.
const char* g_killAt = nullptr;

class KilledSaves : public ::testing::TestWithParam<KillCase> {};

TEST_P(KilledSaves, LeaveTheOldOrTheNewFileAndNothingTheNextSaveKeeps) {
    const KillCase& c = GetParam();
    InterruptedSave scene;
    ASSERT_TRUE(scene.Make(c.hardLink));
    const auto edit = [&](SaveDocument& doc) { scene.Edit(doc); };

    // The child edits, installs the hook and saves. SIGKILL at the named step ends it with no
    // chance to clean up.
    const pid_t pid = testing::StartChild([&] {
        SaveDocument doc;
        edit(doc);
        g_killAt = c.step;
        SetReplaceStepHookForTesting([](const char* step) {
            if (std::string_view(step) == g_killAt) {
                ::kill(::getpid(), SIGKILL);
            }
        });
        doc.Save(scene.save);
        return 0; // the step was never reached
    });
    const int status = testing::WaitForChild(pid);
    // A child ended by a signal is reported as 128 plus the signal number, for example 137 for
    // SIGKILL.
    EXPECT_EQ(status, 128 + SIGKILL) << "the save never reached " << c.step;
    const std::string now = ReadFile(scene.save);
    // mixed means the file holds neither the old bytes nor the complete new ones.
    const bool mixed = now != scene.original && now != scene.newBytes;
    if (mixed) {
        // Killed while rewriting in place: the verified copy holds the old bytes.
        bool copied = false;
        // The copy folder under the data home; any file in it holding the original bytes counts as
        // the copy.
        const std::string copies = scene.data + "/velmoria-saved-game-editor/unfinished-saves";
        for (const std::string& n : ListFolder(copies)) {
            copied = copied || ReadFile(copies + "/" + n) == scene.original;
        }
        // A mixed file is allowed only on the in-place way, and only if a copy of the original
        // survived.
        EXPECT_TRUE(c.hardLink && copied) << "a mixed file and no copy after a kill at " << c.step;
    }
    // The second name shares the inode, so it must read the same bytes whatever state the kill
    // left.
    if (c.hardLink) {
        EXPECT_EQ(ReadFile(scene.temp.File("other.sav")), now);
    }
    for (const std::string& n : ListFolder(scene.temp.path())) {
        // rfind from position 0 tests for a prefix: the killed save may leave its own temporaries,
        // but nothing else that is foreign.
        const bool own = n.rfind(TemporaryPrefix("profile.sav"), 0) == 0;
        EXPECT_TRUE(own ||
                    std::find(scene.names.begin(), scene.names.end(), n) != scene.names.end())
            << n;
    }

    // A fresh document makes the same edit. Its save must remove the leftovers, and, unless the
    // file was mixed, it must write the new bytes.
    SaveDocument next;
    edit(next);
    next.Save(scene.save);
    if (!mixed) {
        EXPECT_TRUE(ReadFile(scene.save) == scene.newBytes)
            << "the next save did not write the new bytes";
    }
    EXPECT_EQ(ListFolder(scene.temp.path()), scene.names) << "the next save left something behind";
    RemoveTree(scene.data);
}

INSTANTIATE_TEST_SUITE_P(Steps, KilledSaves, ::testing::ValuesIn(kKillCases),
                         [](const ::testing::TestParamInfo<KillCase>& info) {
                             std::string name = info.param.step;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// A writer that takes no lock changes the file while the tool edits it:
// the tool writes nothing and says so.
const char* g_changeFile = nullptr;

TEST(ToolEdits, AFileChangedUnderneathIsNotOverwritten) {
    TempFolder temp;
    const std::string save = temp.File("profile.sav");
    ASSERT_TRUE(WriteFile(save, FixtureSave(4096)));
    // The path reaches the capture-free hook through this global. save outlives the hook, which is
    // reset below.
    g_changeFile = save.c_str();
    SetReplaceStepHookForTesting([](const char* step) {
        // After the temporary is flushed and before it replaces the file, another writer rewrites
        // the file with an extra line. The tool must notice and keep that writer's bytes.
        if (std::string_view(step) == "temporary-flushed") {
            WriteFile(g_changeFile, FixtureSave(4096) + "saved.Global.new|1\n");
        }
    });
    std::ostringstream out;
    std::ostringstream err;
    cli::Arguments args;
    args.operands = {save};
    args.options = {{"--name", {"By the tool"}}};
    cli::CommandContext ctx{args, out, err, "velmoria-save"};
    std::string message;
    try {
        cli::RunEdit(ctx);
    } catch (const cli::CommandFailure& e) {
        message = e.message();
    }
    // The hook is reset before the expectations, so a failure cannot leave it installed for later
    // tests.
    SetReplaceStepHookForTesting(nullptr);
    EXPECT_NE(message.find("changed while being edited; nothing written"), std::string::npos)
        << message;
    EXPECT_TRUE(ReadFile(save) == FixtureSave(4096) + "saved.Global.new|1\n");
    // No temporary remains, and the output must not contain kSavedLine.
    EXPECT_EQ(ListFolder(temp.path()), std::vector<std::string>{"profile.sav"});
    EXPECT_EQ(out.str().find(kSavedLine), std::string::npos);
}

// A failure while rewriting in place writes the old bytes back and drops
// the copy; the other name sees the old bytes too.
TEST(FileSituations, AFailedRewriteInPlaceRestoresTheOldBytes) {
    TempFolder temp;
    const std::string save = temp.File("profile.sav");
    SaveDocument lineFeeds; // the file as this program writes it, so any longer name grows it
    ASSERT_EQ(lineFeeds.OpenBytes(FixtureSave(64 * 1024)), OpenResult::Accepted);
    // Composing the unedited document gives the file in this program's own form, so the rewrite
    // grows only by the longer name.
    const std::string original = lineFeeds.ComposeAll();
    ASSERT_TRUE(WriteFile(save, original));
    // The second name forces the in-place way.
    ASSERT_EQ(::link(save.c_str(), temp.File("other.sav").c_str()), 0);
    const std::string data = temp.path() + "-data";
    const Report r = RunIsolated([&](Report& out) {
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        SaveDocument doc;
        doc.Open(save);
        doc.SetSaveName("A longer name, so the rewrite is longer than the old file");
        testing::LimitFileSize(original.size() + 16); // the old bytes fit, the new ones do not
        try {
            doc.Save(save);
            out["error"] = "";
        } catch (const FileError& e) {
            out["error"] = e.what();
        }
    });
    ASSERT_EQ(r.count("error"), 1u);
    EXPECT_NE(r.at("error").find("\"" + save + "\""), std::string::npos) << r.at("error");
    EXPECT_TRUE(ReadFile(save) == original);
    EXPECT_TRUE(ReadFile(temp.File("other.sav")) == original);
    // On success the copy in the data home is dropped, so the folder must be empty.
    EXPECT_EQ(ListFolder(data + "/velmoria-saved-game-editor/unfinished-saves"),
              std::vector<std::string>{})
        << "the copy stays only when the old bytes could not be written back";
    RemoveTree(data);
}

// A save too large to be opened again is refused before anything is written,
// by either way of writing; just below the limit it is written. The saves
// here are CR LF, so the cheap bound lies above the size written and the
// exact count decides.
struct SizeCase {
    // Used by PrintTo and in the test name.
    const char* name;
    bool hardLink;     // forces the in-place way
    std::int64_t room; // the limit minus the size the save would have
};

// A room of 0 is the limit itself and -100 is over it; both are refused. A room of 1 is just below
// and is written. The in-place rows have no over-limit case.
const SizeCase kSizeCases[] = {
    {"RenamedAtTheLimit", false, 0}, {"RenamedOverTheLimit", false, -100},
    {"RenamedJustBelow", false, 1},  {"InPlaceAtTheLimit", true, 0},
    {"InPlaceJustBelow", true, 1},
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

class SizeLimits : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeLimits, ASaveOfTheLimitOrMoreIsRefusedBeforeItIsWritten) {
    const SizeCase& c = GetParam();
    TempFolder temp;
    const std::string save = temp.File("profile.sav");
    const std::string original = FixtureSave(64 * 1024);
    ASSERT_TRUE(WriteFile(save, original));
    std::vector<std::string> names = {"profile.sav"};
    if (c.hardLink) {
        ASSERT_EQ(::link(save.c_str(), temp.File("other.sav").c_str()), 0);
        names.insert(names.begin(), "other.sav");
    }
    const std::string data = temp.path() + "-data";
    const std::string backups = temp.path() + "-backups";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    SaveDocument doc;
    ASSERT_EQ(doc.Open(save), OpenResult::Accepted);
    doc.SetSaveName("A longer name than the one read");
    const std::string composed = doc.ComposeAll();
    // The fixture's CR LF lines shrink when composed, so the saved form is smaller than the file
    // read even with the longer name. The check guards that premise of the cases.
    ASSERT_LT(composed.size(), original.size()) << "the bound must lie above the exact size";
    ReplaceOptions options;
    options.keepBackup = true;
    options.backupRoot = backups;
    // For example, 65000 composed bytes with a room of 1 give a maxSize of 65001, which is
    // written.
    options.maxSize =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(composed.size()) + c.room);
    std::string error;
    try {
        doc.Save(save, options);
    } catch (const FileError& e) {
        error = e.what();
    }
    ::unsetenv("XDG_DATA_HOME");
    // Only a positive room may write. Otherwise the file, the backup root and the copy folder must
    // all be untouched.
    if (c.room > 0) {
        EXPECT_EQ(error, "");
        EXPECT_TRUE(ReadFile(save) == composed);
    } else {
        EXPECT_NE(error.find("\"" + save + "\""), std::string::npos) << error;
        EXPECT_NE(error.find("nothing was written"), std::string::npos) << error;
        EXPECT_TRUE(ReadFile(save) == original);
        EXPECT_FALSE(Exists(backups)) << "a backup was kept of a save never made";
        EXPECT_EQ(ListFolder(data + "/velmoria-saved-game-editor/unfinished-saves"),
                  std::vector<std::string>{});
    }
    // On either outcome only the save and its link remain, with no temporary.
    EXPECT_EQ(ListFolder(temp.path()), names);
    RemoveTree(data);
    RemoveTree(backups);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SizeLimits, ::testing::ValuesIn(kSizeCases),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                             return std::string(info.param.name);
                         });

// The writer itself stops at the limit, whatever hands it the bytes: the
// old file stays as it was and no temporary is left.
TEST(SizeLimits, TheWriterStopsAtTheLimitForAnyProducer) {
    for (const bool hardLink : {false, true}) {
        TempFolder temp;
        const std::string save = temp.File("profile.sav");
        const std::string original = FixtureSave(4096);
        ASSERT_TRUE(WriteFile(save, original));
        if (hardLink) {
            ASSERT_EQ(::link(save.c_str(), temp.File("other.sav").c_str()), 0);
        }
        const std::string data = temp.path() + "-data";
        ReplaceOptions options;
        options.copyFolder = data;
        // Five pieces of 1000 bytes against a 3000-byte limit: the writer must stop while the
        // pieces are still arriving.
        options.maxSize = 3 * 1000;
        const std::string piece(1000, 'x');
        bool thrown = false;
        try {
            ReplaceFile(
                LocateOutput(save),
                [&](const ChunkSink& sink) {
                    for (int i = 0; i < 5; ++i) {
                        sink(piece);
                    }
                },
                options);
        } catch (const FileError& e) {
            thrown = true;
            EXPECT_NE(std::string(e.what()).find("nothing was written"), std::string::npos)
                << e.what();
        }
        EXPECT_TRUE(thrown) << (hardLink ? "in place" : "renamed");
        EXPECT_TRUE(ReadFile(save) == original);
        // Two names in the hard-link run and one otherwise, so no temporary remains.
        EXPECT_EQ(ListFolder(temp.path()).size(), hardLink ? 2u : 1u);
        // Nothing may be left in the copy folder either.
        EXPECT_EQ(ListFolder(data), std::vector<std::string>{});
        RemoveTree(data);
    }
}

// A rewrite in place that does not read back as written (a file system
// that drops writes and reports them done) is undone and reported.
const char* g_damage = nullptr;

TEST(FileSituations, ARewriteInPlaceThatDoesNotReadBackIsUndoneAndReported) {
    TempFolder temp;
    const std::string save = temp.File("profile.sav");
    const std::string original = FixtureSave(16 * 1024);
    ASSERT_TRUE(WriteFile(save, original));
    ASSERT_EQ(::link(save.c_str(), temp.File("other.sav").c_str()), 0);
    const std::string data = temp.path() + "-data";
    const Report r = RunIsolated([&](Report& out) {
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        SaveDocument doc;
        doc.Open(save);
        doc.SetSaveName("Written in place");
        // The path reaches the capture-free hook through this global, which outlives the save.
        g_damage = save.c_str();
        SetReplaceStepHookForTesting([](const char* step) {
            if (std::string_view(step) == "flushed-in-place") {
                // The old bytes, cut to the new length: what the write did not change.
                const int fd = ::open(g_damage, O_WRONLY);
                // After the in-place data is flushed, 64 bytes of the old fixture are written at
                // offset 8, so the read-back differs from what the save wrote.
                const std::string old = FixtureSave(16 * 1024);
                (void)!::pwrite(fd, old.data(), 64, 8);
                ::close(fd);
            }
        });
        try {
            doc.Save(save);
            out["error"] = "";
        } catch (const FileError& e) {
            out["error"] = e.what();
        }
    });
    ASSERT_EQ(r.count("error"), 1u);
    // The message must report both the mismatch and the restore, and the file and its second name
    // must hold the original again.
    EXPECT_NE(r.at("error").find("does not read back as written"), std::string::npos)
        << r.at("error");
    EXPECT_NE(r.at("error").find("the old bytes were written back"), std::string::npos)
        << r.at("error");
    EXPECT_TRUE(ReadFile(save) == original);
    EXPECT_TRUE(ReadFile(temp.File("other.sav")) == original);
    EXPECT_EQ(ListFolder(data + "/velmoria-saved-game-editor/unfinished-saves"),
              std::vector<std::string>{});
    RemoveTree(data);
}

// SIGINT or SIGTERM at a step of a save: the temporary goes with the
// process, and a rewrite in place is finished before the signal ends it.
struct SignalCase {
    const char* step;
    int signal;
    bool hardLink;
    bool newBytes; // the file holds the new bytes afterwards
};

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.step << "/" << c.signal;
}

// A signal before the rename leaves the old file. From the rename on, and at the in-place steps,
// the new bytes must stand, as newBytes records.
const SignalCase kSignalCases[] = {
    {"temporary-created", SIGINT, false, false}, {"temporary-written", SIGTERM, false, false},
    {"temporary-flushed", SIGINT, false, false}, {"renamed", SIGTERM, false, true},
    {"rewritten", SIGINT, true, true},           {"truncated", SIGTERM, true, true},
};

// The hook captures nothing, so it reads the case, step and signal, through this global.
const SignalCase* g_signalCase = nullptr;

class SignalledSaves : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalledSaves, LeaveNoTemporaryAndNoMixedFile) {
    const SignalCase& c = GetParam();
    InterruptedSave scene;
    ASSERT_TRUE(scene.Make(c.hardLink));
    const pid_t pid = testing::StartChild([&] {
        // Installed first, so its handlers are in place before the save creates any temporary.
        RemoveTemporariesOnSignals();
        SaveDocument doc;
        scene.Edit(doc);
        g_signalCase = &c;
        SetReplaceStepHookForTesting([](const char* step) {
            if (std::string_view(step) == g_signalCase->step) {
                ::kill(::getpid(), g_signalCase->signal);
            }
        });
        doc.Save(scene.save);
        return 0; // the signal never ended it
    });
    // The child still ends by the signal, after cleanup, and this reports it as 128 plus the
    // signal number.
    EXPECT_EQ(testing::WaitForChild(pid), 128 + c.signal);
    EXPECT_TRUE(ReadFile(scene.save) == (c.newBytes ? scene.newBytes : scene.original));
    EXPECT_EQ(ListFolder(scene.temp.path()), scene.names);
    EXPECT_EQ(ListFolder(scene.data + "/velmoria-saved-game-editor/unfinished-saves"),
              std::vector<std::string>{});
    RemoveTree(scene.data);
}

INSTANTIATE_TEST_SUITE_P(Steps, SignalledSaves, ::testing::ValuesIn(kSignalCases),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                             std::string name = info.param.step;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name + (info.param.signal == SIGINT ? "_int" : "_term");
                         });

// The lock an edit holds: a bounded wait ends with "in use", a wait that
// outlasts a replacement ends on the new file, and a gone file is no error
// for a caller that waits a bounded time.
TEST(EditLocks, ABoundedWaitEndsInUseAndALockFollowsAReplacement) {
    TempFolder temp;
    const std::string save = temp.File("profile.sav");
    ASSERT_TRUE(WriteFile(save, FixtureSave(4096)));
    // A second open file description holds LOCK_EX, so EditLock's flock on its own descriptor must
    // wait.
    UniqueFd holder(::open(save.c_str(), O_RDONLY));
    ASSERT_EQ(::flock(holder.Get(), LOCK_EX), 0);
    try {
        // A 150 ms bound while the lock is held must throw FileInUseError. The message quotes the
        // shown name, not the path.
        EditLock lock(save, "shown.sav", std::chrono::milliseconds(150));
        ADD_FAILURE() << "the lock was granted while held";
    } catch (const FileInUseError& e) {
        EXPECT_NE(std::string(e.what()).find("\"shown.sav\""), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("in use"), std::string::npos) << e.what();
    }
    // After 100 ms the file is replaced by rename, and only then is the old holder closed. A
    // waiter that locked the old inode must move on to the new one.
    std::thread replacer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::string next = temp.File("next");
        WriteFile(next, FixtureSave(4096) + "saved.Global.new|1\r\n");
        ::rename(next.c_str(), save.c_str());
        holder = UniqueFd(); // closing lets the lock go
    });
    const EditLock lock(save, "shown.sav", std::chrono::milliseconds(20000));
    replacer.join();
    struct stat now {};
    ASSERT_EQ(::stat(save.c_str(), &now), 0);
    EXPECT_TRUE(lock.Held());
    // Locked reports the device and inode now at the path, which is the replacement.
    EXPECT_EQ(lock.Locked(), (FileIdentity{now.st_dev, now.st_ino}));
    UniqueFd probe(::open(save.c_str(), O_RDONLY));
    // A separate descriptor cannot take the lock without blocking, which proves the held lock sits
    // on the new inode.
    EXPECT_NE(::flock(probe.Get(), LOCK_EX | LOCK_NB), 0) << "the new file is not locked";

    const std::string gone = temp.File("gone.sav");
    // A missing file with a bounded wait gives an unheld lock. With the default wait, the same
    // path throws UserError.
    EXPECT_FALSE(EditLock(gone, "gone.sav", std::chrono::milliseconds(10)).Held());
    EXPECT_THROW(EditLock(gone, "gone.sav"), UserError);
}

} // namespace
} // namespace velmoria::reliability
