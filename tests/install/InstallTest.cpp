// Installs the build into a temporary prefix, as `cmake --install` does for a
// user, and checks the layout: every path, the links in bindir, the settings
// file in etc and its link beside the programs, the desktop files' validity,
// and that the help texts, the manual pages and the README agree.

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

// The install directories come from build macros and are used relative to the prefix: At joins
// them onto it, and the path test compares them with relativeFilePath results, so a leading slash
// would make every expected path miss.
const QString kLibDir = QStringLiteral(VELMORIA_INSTALL_LIBDIR);
const QString kBinDir = QStringLiteral(VELMORIA_INSTALL_BINDIR);
const QString kDataDir = QStringLiteral(VELMORIA_INSTALL_DATADIR);
const QString kManDir = QStringLiteral(VELMORIA_INSTALL_MANDIR);
// Folder under the library directory that holds the real programs and the settings link; bindir
// only holds links into it.
const QString kProgramDir = kLibDir + QStringLiteral("/velmoria-editor");
const QString kSettingsName = QStringLiteral("VelmoraSavedGameEditor.ini");
const QString kSettingsDir = QStringLiteral(VELMORIA_INSTALL_SYSCONFDIR "/velmoria-editor");
// Keep the names in the order QDir sorts them by name, since the bindir test compares its sorted
// entry list with this list as a whole.
const QStringList kPrograms = {QStringLiteral("velmoria-editor"), QStringLiteral("velmoria-save")};
const QString kAppId = QStringLiteral("example.marrowsoft.velmoria_editor");

// exitCode stays -1 when the program could not start, timed out or crashed, so every check for 0
// fails and err says why.
struct ProcessResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program to the end and decodes both outputs with the local 8-bit codec. It waits at most
// 120000 ms; on a timeout, a failed start or an abnormal exit it returns at once with no output.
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

// An unopenable file reads as "<unreadable>" rather than as empty, so it can never match an
// expected empty text and a failure shows what happened.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Decompresses through an external gzip writing to standard output; if gzip fails the result is
// whatever it printed, usually nothing, which fails the callers' startsWith and contains checks.
QString Gunzipped(const QString& path) {
    return RunProgram(QStringLiteral("gzip"), {QStringLiteral("-dc"), path}).out;
}

// The link's own text, not what it leads to.
QString LinkText(const QString& path) {
    // readlink does not add a terminator: the buffer starts zeroed, keeps one byte spare, and only
    // the n bytes it returned are used. An error or an empty text gives an empty string, which the
    // callers assert against.
    const QByteArray raw = QFile::encodeName(path);
    char buffer[4096] = {};
    const ssize_t n = ::readlink(raw.constData(), buffer, sizeof buffer - 1);
    return n > 0 ? QString::fromLocal8Bit(buffer, n) : QString();
}

class InstallTest : public ::testing::Test {
protected:
    // Installs once for the whole suite with cmake --install into a fresh temporary prefix; every
    // test reads that one tree. The install's output and errors go into the failure message.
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
        // Deleting the QTemporaryDir removes the prefix and everything installed in it.
        delete prefix_;
        prefix_ = nullptr;
    }
    // Only usable between SetUpTestSuite and TearDownTestSuite, while prefix_ points at a live
    // directory.
    static QString At(const QString& relative) { return prefix_->filePath(relative); }

    static QTemporaryDir* prefix_;
};
QTemporaryDir* InstallTest::prefix_ = nullptr;

TEST_F(InstallTest, InstallsExactlyTheExpectedPaths) {
    std::set<std::string> expected;
    // Paths go in relative to the prefix, in the same form relativeFilePath gives for found files,
    // so the two sets compare directly.
    auto add = [&](const QString& p) { expected.insert(p.toStdString()); };
    // Each program contributes three paths: the real file in the program folder, its bindir link,
    // and its gzipped section 1 manual page.
    for (const QString& program : kPrograms) {
        add(kProgramDir + QLatin1Char('/') + program);
        add(kBinDir + QLatin1Char('/') + program);
        add(kManDir + QStringLiteral("/man1/") + program + QStringLiteral(".1.gz"));
    }
    add(kProgramDir + QLatin1Char('/') + kSettingsName);
    add(kSettingsDir + QLatin1Char('/') + kSettingsName);
    add(kDataDir + QStringLiteral("/applications/velmoria-editor.desktop"));
    add(kDataDir + QStringLiteral("/mime/packages/velmoria-editor.xml"));
    add(kDataDir + QStringLiteral("/bash-completion/completions/velmoria-save"));
    add(kDataDir + QStringLiteral("/metainfo/") + kAppId + QStringLiteral(".metainfo.xml"));
    add(kDataDir + QStringLiteral("/doc/velmoria-editor/copyright"));
    add(kDataDir + QStringLiteral("/doc/velmoria-editor/changelog.gz"));
    // Each size fills both %1 markers, so 48 gives icons/hicolor/48x48/apps/velmoria-editor.png
    // under the data directory.
    for (int size : {16, 20, 24, 32, 40, 48, 64, 128, 256}) {
        add(kDataDir + QStringLiteral("/icons/hicolor/%1x%1/apps/velmoria-editor.png").arg(size));
    }

    std::set<std::string> found;
    const QDir root(prefix_->path());
    // System and Hidden widen the walk beyond visible plain files, so stray special or dot files
    // also show up as unexpected. Folders are not listed, so only files and links are compared.
    QDirIterator it(prefix_->path(), QDir::Files | QDir::System | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        found.insert(root.relativeFilePath(it.next()).toStdString());
    }
    // Set equality fails on a missing path and on an extra one alike, and prints both sets.
    EXPECT_EQ(found, expected);
}

TEST_F(InstallTest, BinHoldsRelativeLinksToTheProgramFolder) {
    // AllEntries also counts folders, so bindir must hold exactly the two program names and
    // nothing else.
    const QStringList inBin = QDir(At(kBinDir)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    EXPECT_EQ(inBin, kPrograms);
    for (const QString& program : kPrograms) {
        const QFileInfo link(At(kBinDir + QLatin1Char('/') + program));
        // ASSERT ends the test here, because the link checks below mean nothing for a plain file.
        ASSERT_TRUE(link.isSymLink()) << program.toStdString();
        const QString text = LinkText(link.filePath());
        ASSERT_FALSE(text.isEmpty());
        // A relative link text keeps the link working when the whole prefix is moved or unpacked
        // elsewhere.
        EXPECT_FALSE(QDir::isAbsolutePath(text)) << text.toStdString();
        const QFileInfo real(At(kProgramDir + QLatin1Char('/') + program));
        // canonicalFilePath resolves every link, so equality shows the bindir name really ends at
        // the program in the program folder.
        EXPECT_EQ(link.canonicalFilePath(), real.canonicalFilePath());
        EXPECT_TRUE(real.isExecutable());
        // The target must be the file itself, not a further link, so bindir leads straight to the
        // program.
        EXPECT_FALSE(real.isSymLink());
    }
}

// The player's tasks are in etc, where a package keeps them over an upgrade;
// the editor finds them beside itself through a link that moves with the
// prefix.
TEST_F(InstallTest, SettingsFileLivesInEtcBehindALinkBesideThePrograms) {
    const QFileInfo link(At(kProgramDir + QLatin1Char('/') + kSettingsName));
    const QFileInfo real(At(kSettingsDir + QLatin1Char('/') + kSettingsName));
    ASSERT_TRUE(link.isSymLink());
    const QString text = LinkText(link.filePath());
    // Relative for the same reason as the bindir links: the link must survive moving the prefix.
    EXPECT_FALSE(QDir::isAbsolutePath(text)) << text.toStdString();
    EXPECT_TRUE(real.isFile());
    EXPECT_FALSE(real.isSymLink());
    // Equal canonical paths show the link beside the programs ends at the etc file.
    EXPECT_EQ(link.canonicalFilePath(), real.canonicalFilePath());
}

TEST_F(InstallTest, TheToolReadsThePlayersTasksThroughTheLink) {
    const QString real = At(kSettingsDir + QLatin1Char('/') + kSettingsName);
    const QByteArray original = ReadAll(real);
    // True only when the file opened and every byte was written; Truncate drops the old content
    // first.
    const auto writeSettings = [&real](const QByteArray& bytes) {
        QFile f(real);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    };
    // A settings file with a single group naming one item and its description, so the output holds
    // exactly one task.
    ASSERT_TRUE(writeSettings("[Mine]\nItemName=saved.Global.rank\nDescription=My own task\n"));
    const ProcessResult r = RunProgram(At(kBinDir + QStringLiteral("/velmoria-save")),
                                       {QStringLiteral("tasks"), QStringLiteral(SAMPLE_SAVE)});
    // The original bytes go back right after the run, before any check, so the other tests see the
    // installed default again whatever the output was.
    ASSERT_TRUE(writeSettings(original));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The expected source is the program folder made canonical plus the settings name, so the tool
    // must report the link beside itself rather than the resolved etc path.
    const QString beside =
        QFileInfo(At(kProgramDir)).canonicalFilePath() + QLatin1Char('/') + kSettingsName;
    // The output starts with the source line, then the task's description, then the item name
    // indented by two spaces and followed by its value.
    EXPECT_TRUE(r.out.startsWith(
        QStringLiteral("Tasks from: %1\nMy own task\n  saved.Global.rank = ").arg(beside)))
        << r.out.toStdString();
    // Three newlines mean the header, the description and one item line, so no default task was
    // listed besides the one written.
    EXPECT_EQ(r.out.count(QLatin1Char('\n')), 3) << r.out.toStdString();
    // Reading through the link must leave it a link, not replace it with a copy.
    EXPECT_TRUE(QFileInfo(At(kProgramDir + QLatin1Char('/') + kSettingsName)).isSymLink());
}

TEST_F(InstallTest, SettingsFileIsTheBuiltInDefault) {
    // Read through the link beside the programs, so this also checks that the link reaches the etc
    // file.
    const QByteArray installed = ReadAll(At(kProgramDir + QLatin1Char('/') + kSettingsName));
    const std::string_view builtIn = velmoria::DefaultSettingsText();
    // Byte for byte, so the shipped file and the text compiled into the program cannot drift
    // apart.
    EXPECT_EQ(std::string(installed.constData(), static_cast<std::size_t>(installed.size())),
              std::string(builtIn));
}

TEST_F(InstallTest, ProgramsAnswerThroughTheirLinks) {
    for (const QString& program : kPrograms) {
        const ProcessResult r =
            RunProgram(At(kBinDir + QLatin1Char('/') + program), {QStringLiteral("--version")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        // Exactly the program name, one space, the build's version and a newline, with nothing
        // else on standard output.
        EXPECT_EQ(r.out, program + QStringLiteral(" " VELMORIA_VERSION "\n"));
    }
}

TEST_F(InstallTest, ManualPagesNameTheVersionAndEveryCommand) {
    const QString save = Gunzipped(At(kManDir + QStringLiteral("/man1/velmoria-save.1.gz")));
    const QString editor = Gunzipped(At(kManDir + QStringLiteral("/man1/velmoria-editor.1.gz")));
    // The troff source must begin with a .TH header of the upper-cased name and section 1.
    EXPECT_TRUE(save.startsWith(QStringLiteral(".TH VELMORIA-SAVE 1 ")));
    EXPECT_TRUE(editor.startsWith(QStringLiteral(".TH VELMORIA-EDITOR 1 ")));
    // The version must end a quoted troff argument, shown by the closing quote right after it.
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
        // The command is the first word after the prefix; a help line "  velmoria-save tasks FILE"
        // gives "tasks".
        const QString command = line.mid(prefix.size()).section(QLatin1Char(' '), 0, 0);
        ++commands;
        // The page needs a .BI line whose quoted text starts with the command and a space, so one
        // command name cannot match inside a longer one.
        EXPECT_TRUE(save.contains(QStringLiteral(".BI \"") + command + QLatin1Char(' ')))
            << "no entry for " << command.toStdString();
    }
    // At least one command must be found, so a changed help layout cannot make the loop pass
    // without checking anything.
    EXPECT_GT(commands, 0);
}

// The help texts of both programs: the tool's, each command's, the editor's.
std::vector<std::pair<std::string, QString>> HelpTexts(const QString& binDir) {
    // Pairs of a label for SCOPED_TRACE and the output; exit codes are not checked, and the caller
    // catches an empty text.
    std::vector<std::pair<std::string, QString>> texts;
    const QString tool = binDir + QStringLiteral("/velmoria-save");
    const QString toolHelp = RunProgram(tool, {QStringLiteral("--help")}).out;
    texts.emplace_back("velmoria-save --help", toolHelp);
    // Commands are found the same way as in the manual page test, and each one's own --help is
    // collected.
    for (const QString& line : toolHelp.split(QLatin1Char('\n'))) {
        const QString prefix = QStringLiteral("  velmoria-save ");
        if (line.startsWith(prefix)) {
            const QString command = line.mid(prefix.size()).section(QLatin1Char(' '), 0, 0);
            texts.emplace_back("velmoria-save " + command.toStdString() + " --help",
                               RunProgram(tool, {command, QStringLiteral("--help")}).out);
        }
    }
    texts.emplace_back(
        "velmoria-editor --help",
        RunProgram(binDir + QStringLiteral("/velmoria-editor"), {QStringLiteral("--help")}).out);
    return texts;
}

bool IsProse(const QString& line) {
    // Usage lines stay whole; lists and examples are indented.
    return !line.isEmpty() && !line.startsWith(QLatin1Char(' ')) &&
           !line.startsWith(QLatin1String("Usage: "));
}

// A manual page as a reader sees it, on lines too wide to wrap.
QString Rendered(const QString& gzippedPage, const QString& scratch) {
    const QString source = scratch + QStringLiteral("/page.1");
    QFile f(source);
    // The scratch file page.1 is overwritten on each call; a failed write returns an empty page,
    // which fails the comparisons.
    const QByteArray troff = Gunzipped(gzippedPage).toLocal8Bit();
    if (!f.open(QIODevice::WriteOnly) || f.write(troff) != troff.size()) {
        return {};
    }
    f.close();
    // -Tascii with -P-cbou gives plain characters without colour, overstrike or underline
    // sequences, and -rLL=250n sets a 250-column line so no synopsis line wraps.
    return RunProgram(QStringLiteral("groff"),
                      {QStringLiteral("-man"), QStringLiteral("-Tascii"), QStringLiteral("-P-cbou"),
                       QStringLiteral("-rLL=250n"), source})
        .out;
}

TEST_F(InstallTest, HelpTextsBreakNoLineInTheMiddle) {
    // Hand-wrapped lines end a few columns short of the width; one that could
    // still take its next word well inside it was broken in the middle.
    constexpr qsizetype kRoomLeft = 80 - 16;
    for (const auto& [what, text] : HelpTexts(At(kBinDir))) {
        SCOPED_TRACE(what);
        ASSERT_FALSE(text.isEmpty());
        const QStringList lines = text.split(QLatin1Char('\n'));
        // Stops one short of the end, since the last line has no next line to measure against.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            const QString& line = lines[i];
            if (!IsProse(line) || !IsProse(lines[i + 1]) || line.endsWith(QLatin1Char('.')) ||
                line.endsWith(QLatin1Char(':'))) {
                continue; // a paragraph's or a sentence's end may break early
            }
            // The next line's first word is what could have moved up onto this line.
            const QString next = lines[i + 1].section(QLatin1Char(' '), 0, 0);
            // The plus one counts the space between the line and that word.
            EXPECT_GT(line.size() + 1 + next.size(), kRoomLeft)
                << "\"" << line.toStdString() << "\" could take \"" << next.toStdString() << "\"";
        }
    }
}

TEST_F(InstallTest, HelpUsageLinesAreTheManualPagesSynopsis) {
    // Rendering needs groff, so the test is skipped rather than failed when it is not there.
    if (QStandardPaths::findExecutable(QStringLiteral("groff")).isEmpty()) {
        GTEST_SKIP() << "groff missing (scripts/install-deps installs groff-base)";
    }
    const QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    for (const QString& program : kPrograms) {
        SCOPED_TRACE(program.toStdString());
        const QString help =
            RunProgram(At(kBinDir + QLatin1Char('/') + program), {QStringLiteral("--help")}).out;
        // "Usage: " and the lines indented under it.
        const QStringList lines = help.split(QLatin1Char('\n'));
        QStringList usage;
        if (!lines.isEmpty() && lines[0].startsWith(QLatin1String("Usage: "))) {
            // mid(7) drops the seven characters of "Usage: ", and simplified collapses runs of
            // spaces so alignment differences between help and page do not count.
            usage << lines[0].mid(7).simplified();
            // Continuation lines are indented by seven spaces, the width of "Usage: "; the block
            // ends at the first line that is not.
            for (qsizetype i = 1; i < lines.size() && lines[i].startsWith(QLatin1String("       "));
                 ++i) {
                usage << lines[i].simplified();
            }
        }
        const QString page =
            Rendered(At(kManDir + QStringLiteral("/man1/") + program + QStringLiteral(".1.gz")),
                     scratch.path());
        QStringList synopsis;
        bool inSynopsis = false;
        for (const QString& line : page.split(QLatin1Char('\n'))) {
            // Headings are the unindented lines of the rendered page; each one switches collecting
            // on only if it is SYNOPSIS, and indented non-blank lines under it are taken.
            if (!line.startsWith(QLatin1Char(' ')) && !line.isEmpty()) {
                inSynopsis = line == QLatin1String("SYNOPSIS");
            } else if (inSynopsis && !line.trimmed().isEmpty()) {
                synopsis << line.simplified();
            }
        }
        // Without this an empty usage block would equal an empty synopsis and pass.
        ASSERT_FALSE(usage.isEmpty()) << help.toStdString();
        // Compared as std::string so a failure prints both joined texts.
        EXPECT_EQ(usage.join(QLatin1Char('\n')).toStdString(),
                  synopsis.join(QLatin1Char('\n')).toStdString());
    }
}

TEST_F(InstallTest, EveryTextPutsTheBackupsInTheSamePlace) {
    if (QStandardPaths::findExecutable(QStringLiteral("groff")).isEmpty()) {
        GTEST_SKIP() << "groff missing (scripts/install-deps installs groff-base)";
    }
    const QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString tool = At(kBinDir + QStringLiteral("/velmoria-save"));
    // The tool's help, the backups command's help, the editor's help, both rendered pages and the
    // README from the source tree, which is not installed.
    const std::vector<std::pair<std::string, QString>> texts = {
        {"velmoria-save --help", RunProgram(tool, {QStringLiteral("--help")}).out},
        {"velmoria-save backups --help",
         RunProgram(tool, {QStringLiteral("backups"), QStringLiteral("--help")}).out},
        {"velmoria-editor --help",
         RunProgram(At(kBinDir + QStringLiteral("/velmoria-editor")), {QStringLiteral("--help")})
             .out},
        {"velmoria-save.1",
         Rendered(At(kManDir + QStringLiteral("/man1/velmoria-save.1.gz")), scratch.path())},
        {"velmoria-editor.1",
         Rendered(At(kManDir + QStringLiteral("/man1/velmoria-editor.1.gz")), scratch.path())},
        {"README.md", QString::fromUtf8(ReadAll(QStringLiteral(VELMORIA_SOURCE_DIR "/README.md")))},
    };
    for (const auto& [what, text] : texts) {
        SCOPED_TRACE(what);
        // The environment variable, the XDG data path and the default path under the home folder
        // must all appear in every text.
        for (const char* place : {"VELMORIA_BACKUP_DIR", "$XDG_DATA_HOME/velmoria-editor/backups",
                                  "~/.local/share/velmoria-editor/backups"}) {
            EXPECT_TRUE(text.contains(QLatin1String(place))) << place << "\n" << text.toStdString();
        }
    }
}

TEST_F(InstallTest, DesktopEntryAndMetadataAreValid) {
    const QString desktop = At(kDataDir + QStringLiteral("/applications/velmoria-editor.desktop"));
    const QString metainfo =
        At(kDataDir + QStringLiteral("/metainfo/") + kAppId + QStringLiteral(".metainfo.xml"));
    const QByteArray entry = ReadAll(desktop);
    // Each key check includes the newlines around it, so the key must make up a whole line; %f has
    // the editor take a single file.
    EXPECT_TRUE(entry.contains("\nExec=velmoria-editor %f\n"));
    // One main category, or menus list the editor twice.
    EXPECT_TRUE(entry.contains("\nCategories=Game;\n"));
    // The type the entry opens is the one the package defines.
    EXPECT_TRUE(entry.contains("\nMimeType=application/x-velmoria-save;\n"));
    // The package's MIME definition must declare the same type the desktop entry opens.
    EXPECT_TRUE(ReadAll(At(kDataDir + QStringLiteral("/mime/packages/velmoria-editor.xml")))
                    .contains("<mime-type type=\"application/x-velmoria-save\">"));
    // The metadata must list a release for the version being built.
    EXPECT_TRUE(ReadAll(metainfo).contains("<release version=\"" VELMORIA_VERSION "\""));
    // The checks above run first, so they still count when a validator is missing and the test is
    // skipped.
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
