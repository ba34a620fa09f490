// velmoria-save saves, run as a child with HOME pointed at a home the test builds.

#include "tests/cli/ToolRunner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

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
