// velmoria-save saves, run as a child with HOME pointed at a home the test builds.

#include "tests/cli/ToolRunner.h"
#include "tests/support/FileTimes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace velmoria::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kProfiles = "drive_c/Program Files/Lanternworks/Velmoria/Profiles";

class SavesCommandTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        home = dir.filePath("home").toStdString();
        fs::create_directories(home);
        home_ = std::make_unique<ScopedEnv>("HOME", QByteArray::fromStdString(home.string()));
        prefix_ = std::make_unique<ScopedEnv>("WINEPREFIX", QByteArray());
    }
    void TearDown() override {
        prefix_.reset();
        home_.reset();
        ToolTest::TearDown();
    }

    // A save at seconds after the epoch, in UTC.
    fs::path PutSave(const fs::path& folder, const std::string& file, const std::string& name,
                     const std::string& level, time_t seconds) {
        fs::create_directories(folder);
        const fs::path path = folder / file;
        EXPECT_TRUE(WriteFile(path.string(), SaveBytes(Join(Header(name, level), {"a|1"}))));
        const timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        return path;
    }

    fs::path home;

private:
    std::unique_ptr<ScopedEnv> home_;
    std::unique_ptr<ScopedEnv> prefix_;
};

TEST_F(SavesCommandTest, ListsTheSavesOfEveryPrefixNewestFirst) {
    const fs::path wine = home / ".wine" / kProfiles;
    const fs::path steam = home / ".local/share/Steam/steamapps/compatdata/99/pfx" / kProfiles;
    const fs::path older = PutSave(wine, "slot1.sav", "Slot \xe9t\xe9\tone", "cabh", 1700000000);
    const fs::path newer = PutSave(steam, "quick.sav", "Quick", "ZZZZ", 1700003600);
    ASSERT_TRUE(WriteFile((wine / "readme.txt").string(), "no save\n"));

    const ToolRun text = RunToolBytes({"saves"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out, "2023-11-14 23:13:20 UTC\tQuick\tZZZZ\tunknown\t" + newer.string() +
                            "\n"
                            "2023-11-14 22:13:20 UTC\tSlot \\xe9t\\xe9\\tone\tcabh\t"
                            "Wyrmhaven - Bell Harbour\t" +
                            older.string() + "\n");

    const ToolRun json = RunToolBytes({"saves", "--json"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    QJsonParseError error{};
    const QJsonObject doc =
        QJsonDocument::fromJson(QByteArray::fromStdString(json.out), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out;
    const QJsonArray saves = doc.value("saves").toArray();
    ASSERT_EQ(saves.size(), 2);
    const QJsonObject first = saves[0].toObject();
    EXPECT_EQ(first.value("saveName").toString(), QStringLiteral("Quick"));
    EXPECT_TRUE(first.value("levelTitle").isNull());
    EXPECT_EQ(first.value("modified").toString(), QStringLiteral("2023-11-14T23:13:20Z"));
    EXPECT_EQ(first.value("folder").toObject().value("launcher").toString(),
              QStringLiteral("steam"));
    const QJsonObject second = saves[1].toObject();
    // Windows-1252 bytes as their characters, the tab as itself.
    EXPECT_EQ(second.value("saveName").toString(),
              QString::fromUtf8("Slot \xc3\xa9t\xc3\xa9\tone"));
    EXPECT_EQ(second.value("levelCode").toString(), QStringLiteral("cabh"));
    EXPECT_EQ(second.value("levelTitle").toString(), QStringLiteral("Wyrmhaven - Bell Harbour"));
    EXPECT_EQ(second.value("path").toString(), QString::fromStdString(older.string()));
    EXPECT_EQ(second.value("folder").toObject().value("prefix").toString(),
              QString::fromStdString((home / ".wine").string()));
    EXPECT_EQ(doc.value("folders").toArray().size(), 2);
}

TEST_F(SavesCommandTest, ListsTheGameSteamInstalledInEachLibrary) {
    const fs::path steam = home / ".local/share/Steam";
    const fs::path other = home / "Library Two";
    fs::create_directories(steam / "steamapps");
    ASSERT_TRUE(WriteFile((steam / "steamapps/libraryfolders.vdf").string(),
                          "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" +
                              steam.string() + "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" +
                              other.string() + "\"\n\t}\n}\n"));
    const fs::path first =
        PutSave(steam / "steamapps/common/Velmoria/Profiles", "a.sav", "First", "cabh", 1700000000);
    const fs::path second = PutSave(other / "steamapps/common/Velmoria/Profiles", "b.sav", "Second",
                                    "cabh", 1700000600);
    const fs::path foreign = other / "steamapps/common/Another Game/Profiles";
    fs::create_directories(foreign);
    ASSERT_TRUE(WriteFile((foreign / "settings.sav").string(), "[audio]\nvolume=3\n"));

    const ToolRun text = RunToolBytes({"saves"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out, "2023-11-14 22:23:20 UTC\tSecond\tcabh\tWyrmhaven - Bell Harbour\t" +
                            second.string() +
                            "\n"
                            "2023-11-14 22:13:20 UTC\tFirst\tcabh\tWyrmhaven - Bell Harbour\t" +
                            first.string() + "\n");
    const ToolRun json = RunToolBytes({"saves", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const QJsonArray folders =
        QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object()["folders"].toArray();
    ASSERT_EQ(folders.size(), 2) << json.out;
    for (const QJsonValue& f : folders) {
        EXPECT_EQ(f.toObject()["launcher"].toString(), QStringLiteral("steam"));
        EXPECT_EQ(f.toObject()["prefix"].toString(), QString());
    }
    EXPECT_EQ(folders[1].toObject()["path"].toString(),
              QString::fromStdString(second.parent_path().string()));
}

// Times a 64-bit count of nanoseconds cannot hold are shown as they are and
// listed where they belong, in the plain listing and in JSON.
TEST_F(SavesCommandTest, ShowsAndOrdersFileTimesOfAnyYear) {
    const std::unique_ptr<QTemporaryDir> far =
        FolderKeepingTimes({kYear1600, kYear2023, kYear2300, kYear3000});
    if (!far) {
        GTEST_SKIP() << "no file system here keeps times before 1901 and after 2446";
    }
    const fs::path farHome = far->path().toStdString();
    const ScopedEnv useHome("HOME", QByteArray::fromStdString(farHome.string()));
    const fs::path folder = farHome / ".wine" / kProfiles;
    const fs::path p1600 = PutSave(folder, "1600.sav", "Oldest", "cabh", kYear1600);
    const fs::path p2023 = PutSave(folder, "2023.sav", "Now", "cabh", kYear2023);
    const fs::path p2300 = PutSave(folder, "2300.sav", "Later", "cabh", kYear2300);
    const fs::path p3000 = PutSave(folder, "3000.sav", "Newest", "cabh", kYear3000);

    const ToolRun text = RunToolBytes({"saves"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    const std::string rest = "\tcabh\tWyrmhaven - Bell Harbour\t";
    EXPECT_EQ(text.out, "3000-01-01 00:00:00 UTC\tNewest" + rest + p3000.string() +
                            "\n"
                            "2300-01-01 00:00:00 UTC\tLater" +
                            rest + p2300.string() +
                            "\n"
                            "2023-11-14 22:13:20 UTC\tNow" +
                            rest + p2023.string() +
                            "\n"
                            "1600-01-01 00:00:00 UTC\tOldest" +
                            rest + p1600.string() + "\n");
    const ToolRun json = RunToolBytes({"saves", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const QJsonArray saves =
        QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object()["saves"].toArray();
    QStringList times;
    for (const QJsonValue& s : saves) {
        times << s.toObject()["modified"].toString();
    }
    EXPECT_EQ(times, (QStringList{"3000-01-01T00:00:00Z", "2300-01-01T00:00:00Z",
                                  "2023-11-14T22:13:20Z", "1600-01-01T00:00:00Z"}));
}

// A file of one line of 64 MiB among the saves is passed over after its
// first 4 MiB: the tool's peak grows far less than holding the line takes.
// The growth is held against the same listing without the big files, so a
// build whose own start costs more (a sanitizer's) is judged alike.
TEST_F(SavesCommandTest, AHugeFirstLineIsPassedOverInBoundedMemory) {
    constexpr long kMostGrowthKib = 24 << 10;
    const fs::path folder = home / ".wine" / kProfiles;
    const fs::path save = PutSave(folder, "slot.sav", "Slot", "cabh", 1700000000);
    std::map<std::string, long> baselineKib;
    for (const char* form : {"", "--json"}) {
        std::vector<std::string> args = {"saves"};
        if (*form != '\0') {
            args.push_back(form);
        }
        const ToolRun r = RunToolBytes(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_GT(r.peakKib, 0);
        baselineKib[form] = r.peakKib;
    }
    {
        std::ofstream out(folder / "line.sav", std::ios::binary);
        out << std::string(8, '\0');
        const std::string piece(1 << 20, 'x');
        for (int i = 0; i < 64; ++i) {
            out << piece;
        }
        out << "\nb\nc\nd\ne\nf\ng\n";
        ASSERT_TRUE(out.good());
    }
    ASSERT_TRUE(WriteFile((folder / "holed.sav").string(), SaveBytes(Header("Holed", "cabh"))));
    ASSERT_EQ(::truncate((folder / "holed.sav").c_str(), (off_t{1} << 32) - 1), 0);
    for (const char* form : {"", "--json"}) {
        SCOPED_TRACE(form);
        std::vector<std::string> args = {"saves"};
        if (*form != '\0') {
            args.push_back(form);
        }
        const ToolRun r = RunToolBytes(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out.find("line.sav"), std::string::npos);
        EXPECT_NE(r.out.find(save.string()), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("holed.sav"), std::string::npos) << r.out;
        EXPECT_LT(r.peakKib - baselineKib[form], kMostGrowthKib)
            << r.peakKib << " KiB against " << baselineKib[form] << " KiB without the big files";
    }
}

TEST_F(SavesCommandTest, AHomeWithoutTheGameListsNothing) {
    fs::create_directories(home / ".wine/drive_c/windows");
    const ToolRun text = RunToolBytes({"saves"});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_EQ(text.out, "");
    EXPECT_NE(text.err.find("No saved games found"), std::string::npos) << text.err;
    const ToolRun json = RunToolBytes({"saves", "--json"});
    EXPECT_EQ(json.exitCode, 0);
    const QJsonObject doc = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object();
    EXPECT_TRUE(doc.value("saves").isArray());
    EXPECT_EQ(doc.value("saves").toArray().size(), 0);
    EXPECT_EQ(doc.value("folders").toArray().size(), 0);
    EXPECT_EQ(RunToolBytes({"saves", "extra"}).exitCode, 2);
}

} // namespace
} // namespace velmoria::testing
