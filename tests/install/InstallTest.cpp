// Installs the build into a temporary prefix, as `cmake --install` does for a
// user, and checks the layout: every path, the links in bindir, the settings
// file beside the programs, and the desktop files' validity.

#include "tasks/DefaultSettings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <unistd.h>

namespace {

const QString kLibDir = QStringLiteral(VELMORIA_INSTALL_LIBDIR);
const QString kBinDir = QStringLiteral(VELMORIA_INSTALL_BINDIR);
const QString kDataDir = QStringLiteral(VELMORIA_INSTALL_DATADIR);
const QString kManDir = QStringLiteral(VELMORIA_INSTALL_MANDIR);
const QString kProgramDir = kLibDir + QStringLiteral("/velmoria-editor");
const QStringList kPrograms = {QStringLiteral("velmoria-editor"), QStringLiteral("velmoria-save")};
const QString kAppId = QStringLiteral("example.marrowsoft.velmoria_editor");

struct ProcessResult {
    int exitCode = -1;
    QString out;
    QString err;
};

ProcessResult RunProgram(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    ProcessResult r;
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) {
        r.err = QStringLiteral("did not finish: ") + p.errorString();
        return r;
    }
    r.exitCode = p.exitCode();
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QString Gunzipped(const QString& path) {
    return RunProgram(QStringLiteral("gzip"), {QStringLiteral("-dc"), path}).out;
}

class InstallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        prefix_ = new QTemporaryDir();
        ASSERT_TRUE(prefix_->isValid());
        const ProcessResult r =
            RunProgram(QStringLiteral(VELMORIA_CMAKE_COMMAND),
                       {QStringLiteral("--install"), QStringLiteral(VELMORIA_BUILD_DIR),
                        QStringLiteral("--prefix"), prefix_->path()});
        ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    }
    static void TearDownTestSuite() {
        delete prefix_;
        prefix_ = nullptr;
    }
    static QString At(const QString& relative) { return prefix_->filePath(relative); }

    static QTemporaryDir* prefix_;
};
QTemporaryDir* InstallTest::prefix_ = nullptr;

TEST_F(InstallTest, InstallsExactlyTheExpectedPaths) {
    std::set<std::string> expected;
    auto add = [&](const QString& p) { expected.insert(p.toStdString()); };
    for (const QString& program : kPrograms) {
        add(kProgramDir + QLatin1Char('/') + program);
        add(kBinDir + QLatin1Char('/') + program);
        add(kManDir + QStringLiteral("/man1/") + program + QStringLiteral(".1.gz"));
    }
    add(kProgramDir + QStringLiteral("/VelmoraSavedGameEditor.ini"));
    add(kDataDir + QStringLiteral("/applications/velmoria-editor.desktop"));
    add(kDataDir + QStringLiteral("/bash-completion/completions/velmoria-save"));
    add(kDataDir + QStringLiteral("/metainfo/") + kAppId + QStringLiteral(".metainfo.xml"));
    add(kDataDir + QStringLiteral("/doc/velmoria-editor/copyright"));
    add(kDataDir + QStringLiteral("/doc/velmoria-editor/changelog.gz"));
    for (int size : {16, 20, 24, 32, 40, 48, 64, 128, 256}) {
        add(kDataDir + QStringLiteral("/icons/hicolor/%1x%1/apps/velmoria-editor.png").arg(size));
    }

    std::set<std::string> found;
    const QDir root(prefix_->path());
    QDirIterator it(prefix_->path(), QDir::Files | QDir::System | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        found.insert(root.relativeFilePath(it.next()).toStdString());
    }
    EXPECT_EQ(found, expected);
}

TEST_F(InstallTest, BinHoldsRelativeLinksToTheProgramFolder) {
    const QStringList inBin = QDir(At(kBinDir)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    EXPECT_EQ(inBin, kPrograms);
    for (const QString& program : kPrograms) {
        const QFileInfo link(At(kBinDir + QLatin1Char('/') + program));
        ASSERT_TRUE(link.isSymLink()) << program.toStdString();
        // The link's own text, not its resolution, must be relative.
        const QByteArray raw = QFile::encodeName(link.filePath());
        char buffer[4096] = {};
        const ssize_t n = ::readlink(raw.constData(), buffer, sizeof buffer - 1);
        ASSERT_GT(n, 0);
        EXPECT_FALSE(QDir::isAbsolutePath(QString::fromLocal8Bit(buffer, n))) << buffer;
        const QFileInfo real(At(kProgramDir + QLatin1Char('/') + program));
        EXPECT_EQ(link.canonicalFilePath(), real.canonicalFilePath());
        EXPECT_TRUE(real.isExecutable());
        EXPECT_FALSE(real.isSymLink());
    }
}

TEST_F(InstallTest, SettingsFileIsTheBuiltInDefault) {
    const QByteArray installed =
        ReadAll(At(kProgramDir + QStringLiteral("/VelmoraSavedGameEditor.ini")));
    const std::string_view builtIn = velmoria::DefaultSettingsText();
    EXPECT_EQ(std::string(installed.constData(), static_cast<std::size_t>(installed.size())),
              std::string(builtIn));
}

TEST_F(InstallTest, ProgramsAnswerThroughTheirLinks) {
    for (const QString& program : kPrograms) {
        const ProcessResult r =
            RunProgram(At(kBinDir + QLatin1Char('/') + program), {QStringLiteral("--version")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, program + QStringLiteral(" " VELMORIA_VERSION "\n"));
    }
}

TEST_F(InstallTest, ManualPagesNameTheVersionAndEveryCommand) {
    const QString save = Gunzipped(At(kManDir + QStringLiteral("/man1/velmoria-save.1.gz")));
    const QString editor = Gunzipped(At(kManDir + QStringLiteral("/man1/velmoria-editor.1.gz")));
    EXPECT_TRUE(save.startsWith(QStringLiteral(".TH VELMORIA-SAVE 1 ")));
    EXPECT_TRUE(editor.startsWith(QStringLiteral(".TH VELMORIA-EDITOR 1 ")));
    EXPECT_TRUE(save.contains(QStringLiteral("velmoria-save " VELMORIA_VERSION "\"")));
    EXPECT_TRUE(editor.contains(QStringLiteral("velmoria-editor " VELMORIA_VERSION "\"")));
    // Every command the tool lists in its help has its entry on the page.
    const ProcessResult help =
        RunProgram(At(kBinDir + QStringLiteral("/velmoria-save")), {QStringLiteral("--help")});
    ASSERT_EQ(help.exitCode, 0);
    int commands = 0;
    for (const QString& line : help.out.split(QLatin1Char('\n'))) {
        const QString prefix = QStringLiteral("  velmoria-save ");
        if (!line.startsWith(prefix)) {
            continue;
        }
        const QString command = line.mid(prefix.size()).section(QLatin1Char(' '), 0, 0);
        ++commands;
        EXPECT_TRUE(save.contains(QStringLiteral(".BI \"") + command + QLatin1Char(' ')))
            << "no entry for " << command.toStdString();
    }
    EXPECT_GT(commands, 0);
}

TEST_F(InstallTest, DesktopEntryAndMetadataAreValid) {
    const QString desktop = At(kDataDir + QStringLiteral("/applications/velmoria-editor.desktop"));
    const QString metainfo =
        At(kDataDir + QStringLiteral("/metainfo/") + kAppId + QStringLiteral(".metainfo.xml"));
    const QByteArray entry = ReadAll(desktop);
    EXPECT_TRUE(entry.contains("\nExec=velmoria-editor %f\n"));
    EXPECT_TRUE(entry.contains("\nCategories=Game;Utility;\n"));
    EXPECT_TRUE(ReadAll(metainfo).contains("<release version=\"" VELMORIA_VERSION "\""));
    if (QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("appstreamcli")).isEmpty()) {
        GTEST_SKIP()
            << "desktop-file-validate or appstreamcli missing (scripts/install-deps installs them)";
    }
    const ProcessResult d = RunProgram(QStringLiteral("desktop-file-validate"), {desktop});
    EXPECT_EQ(d.exitCode, 0) << d.out.toStdString();
    const ProcessResult a =
        RunProgram(QStringLiteral("appstreamcli"),
                   {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo});
    EXPECT_EQ(a.exitCode, 0) << a.out.toStdString();
}

} // namespace
