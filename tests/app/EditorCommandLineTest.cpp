// The editor's command line: what it reads, and that --help and --version
// answer without any display.

#include "app/EditorCommandLine.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <cctype>
#include <gtest/gtest.h>

using velmoria::EditorCommandLine;
using velmoria::ParseEditorCommandLine;
using Action = EditorCommandLine::Action;

namespace {

struct ParseCase {
    const char* what;
    QStringList args;
    Action action;
    QString file; // expected absolute path, empty for none
};

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, Reads) {
    const ParseCase& c = GetParam();
    const EditorCommandLine got = ParseEditorCommandLine(c.args, QStringLiteral("/home/player"));
    EXPECT_EQ(got.action, c.action);
    EXPECT_EQ(got.file.toStdString(), c.file.toStdString());
    EXPECT_EQ(got.error.isEmpty(), c.action != Action::Error);
}

INSTANTIATE_TEST_SUITE_P(
    EditorCommandLine, ParseTest,
    ::testing::Values(
        ParseCase{"nothing", {}, Action::Run, {}},
        ParseCase{"relative", {"saves/a.sav"}, Action::Run, "/home/player/saves/a.sav"},
        ParseCase{"dots", {"../x/./b.sav"}, Action::Run, "/home/x/b.sav"},
        ParseCase{"absolute", {"/tmp/c d.sav"}, Action::Run, "/tmp/c d.sav"},
        ParseCase{"url", {"file:///tmp/with%20space"}, Action::Run, "/tmp/with space"},
        ParseCase{"dash name", {"--", "-odd"}, Action::Run, "/home/player/-odd"},
        ParseCase{"lone dash", {"-"}, Action::Run, "/home/player/-"},
        ParseCase{"help", {"--help"}, Action::Help, {}},
        ParseCase{"short help", {"-h"}, Action::Help, {}},
        ParseCase{"help wins over file", {"a.sav", "--help"}, Action::Help, {}},
        ParseCase{"version", {"--version"}, Action::Version, {}},
        ParseCase{"short version", {"-v"}, Action::Version, {}},
        ParseCase{"help after --", {"--", "--help"}, Action::Run, "/home/player/--help"},
        ParseCase{"unknown option", {"--fullscreen"}, Action::Error, {}},
        ParseCase{"Qt option", {"-platform", "xcb"}, Action::Error, {}},
        ParseCase{"two files", {"a.sav", "b.sav"}, Action::Error, {}},
        ParseCase{"empty name", {""}, Action::Error, {}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) {
        std::string name = info.param.what;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) {
                ch = '_';
            }
        }
        return name;
    });

struct ProcessResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The editor with no display at all: a window would fail to start.
ProcessResult RunEditorWithoutDisplay(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VELMORIA_EDITOR), args);
    ProcessResult r;
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit) {
        return r;
    }
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

TEST(EditorProgram, VersionWithoutAWindow) {
    const ProcessResult r = RunEditorWithoutDisplay({QStringLiteral("--version")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(), "velmoria-editor " VELMORIA_VERSION "\n");
}

TEST(EditorProgram, HelpWithoutAWindow) {
    const ProcessResult r = RunEditorWithoutDisplay({QStringLiteral("--help")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("Usage: velmoria-editor [FILE]\n"));
    EXPECT_TRUE(r.err.isEmpty());
}

TEST(EditorProgram, UsageErrorsExitTwoWithoutAWindow) {
    for (const QStringList& args : {QStringList{QStringLiteral("--bogus")},
                                    QStringList{QStringLiteral("a"), QStringLiteral("b")}}) {
        const ProcessResult r = RunEditorWithoutDisplay(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith("velmoria-editor: ")) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

TEST(EditorProgram, BothProgramsShowOneVersion) {
    QProcess p;
    p.start(QStringLiteral(VELMORIA_SAVE_TOOL), {QStringLiteral("--version")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(p.readAllStandardOutput().toStdString(), "velmoria-save " VELMORIA_VERSION "\n");
}

} // namespace
