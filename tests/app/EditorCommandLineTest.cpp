// The editor's command line: what it reads, that --help and --version
// answer without any display, and what the editor says when there is none.

#include "app/EditorCommandLine.h"

#include "app/DisplayGuard.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <cctype>
#include <gtest/gtest.h>

using velmoria::EditorCommandLine;
using velmoria::ParseEditorCommandLine;
using Action = EditorCommandLine::Action;

namespace {

// One row of the parse table: the arguments, the action expected and the absolute path expected.
struct ParseCase {
    const char* what;
    QStringList args;
    Action action;
    QString file; // expected absolute path, empty for none
};

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, Reads) {
    const ParseCase& c = GetParam();
    // Relative names resolve against this folder, as the "relative" and "dots" rows show:
    // "../x/./b.sav" becomes "/home/x/b.sav".
    const EditorCommandLine got = ParseEditorCommandLine(c.args, QStringLiteral("/home/player"));
    EXPECT_EQ(got.action, c.action);
    EXPECT_EQ(got.file.toStdString(), c.file.toStdString());
    // An error text must be present exactly when the action is Error.
    EXPECT_EQ(got.error.isEmpty(), c.action != Action::Error);
}

// After "--" everything is a file name, so "--help" there is opened as a file rather than
// answered.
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
        // gtest accepts only letters, digits and underscores in a test name, so "help after --"
        // becomes "help_after___".
        std::string name = info.param.what;
        for (char& ch : name) {
            // The cast keeps isalnum away from negative char values, which it is not defined for.
            if (!std::isalnum(static_cast<unsigned char>(ch))) {
                ch = '_';
            }
        }
        return name;
    });

struct ProcessResult {
    // Stays -1 when the program timed out or did not exit normally, which fails every exit-code
    // check.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// A program run with these variables removed and those set.
ProcessResult RunProgram(const QString& program, const QStringList& args,
                         const QStringList& removed, const QList<QPair<QString, QString>>& set) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : removed) {
        env.remove(name);
    }
    // Removal comes first, so a name both removed and set ends up set to the given value.
    for (const auto& [name, value] : set) {
        env.insert(name, value);
    }
    p.setProcessEnvironment(env);
    p.start(program, args);
    ProcessResult r;
    // Waits up to 30 seconds; on a timeout or a crash the process is killed and reaped, so the
    // QProcess is not destroyed while the program still runs, and no output is returned.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// XDG_RUNTIME_DIR and WAYLAND_SOCKET go too: without them the Wayland
// platform has nowhere to look, as on a console or over ssh.
const QStringList kDisplayVariables = {
    QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("QT_QPA_PLATFORM"),
    QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("WAYLAND_SOCKET")};

// The editor with no display at all: a window would fail to start.
ProcessResult RunEditorWithoutDisplay(const QStringList& args) {
    // QT_QPA_PLATFORM is removed with the rest and then set to xcb, forcing the X11 platform with
    // no DISPLAY to reach.
    return RunProgram(QStringLiteral(VELMORIA_EDITOR), args, kDisplayVariables,
                      {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}});
}

// An X display number that no server listens on, neither on a file socket
// nor on an abstract one.
QString UnservedDisplay() {
    QFile sockets(QStringLiteral("/proc/net/unix"));
    // An unreadable list leaves it empty, and only the socket and lock files are checked.
    const QByteArray listed = sockets.open(QIODevice::ReadOnly) ? sockets.readAll() : QByteArray();
    // A number counts as free only when it has no socket file, no lock file and no abstract
    // socket; none free in the range gives an empty string, which the caller asserts against.
    for (int n = 4711; n < 5711; ++n) {
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
        if (!QFileInfo::exists(socket) &&
            !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) &&
            !listed.contains(QByteArray("@") + socket.toLatin1() + '\n')) {
            return QStringLiteral(":%1").arg(n);
        }
    }
    return {};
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
    // An unknown option and two file names are both usage errors: exit status 2, a message on
    // stderr starting with the program's name, nothing on stdout.
    for (const QStringList& args : {QStringList{QStringLiteral("--bogus")},
                                    QStringList{QStringLiteral("a"), QStringLiteral("b")}}) {
        const ProcessResult r = RunEditorWithoutDisplay(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith("velmoria-editor: ")) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

TEST(EditorProgram, WithoutADisplaySaysSoInOneLineAndExitsOne) {
    const QString unserved = UnservedDisplay();
    ASSERT_FALSE(unserved.isEmpty()) << "every display number from :4711 to :5710 is taken";
    const std::string unset = "velmoria-editor: needs a graphical display (X11 or Wayland), but "
                              "DISPLAY and WAYLAND_DISPLAY are not set\n";
    struct Case {
        const char* what;
        QList<QPair<QString, QString>> set;
        std::string err;
        QStringList args;
    };
    const std::string unanswered =
        "velmoria-editor: needs a graphical display (X11 or Wayland), but none answered at "
        "DISPLAY=" +
        unserved.toStdString() + "\n";
    // Without DISPLAY and WAYLAND_DISPLAY the message names them whatever QT_QPA_PLATFORM says;
    // with DISPLAY set to a number nobody serves it names that display instead, also when a file
    // is given.
    const std::vector<Case> cases = {
        {"Qt's own choice of platform", {}, unset, {}},
        {"xcb named", {{"QT_QPA_PLATFORM", "xcb"}}, unset, {}},
        {"a list of platforms", {{"QT_QPA_PLATFORM", "wayland;xcb"}}, unset, {}},
        // Without the plugin's own message, the missing variables tell.
        {"plugin messages off", {{"QT_LOGGING_RULES", "qt.qpa.*=false"}}, unset, {}},
        {"a display no server answers", {{"DISPLAY", unserved}}, unanswered, {}},
        {"a file to open", {{"DISPLAY", unserved}}, unanswered, {QStringLiteral("some.sav")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProcessResult r =
            RunProgram(QStringLiteral(VELMORIA_EDITOR), c.args, kDisplayVariables, c.set);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err.toStdString(), c.err);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
}

TEST(EditorProgram, WaylandIsLeftOutOfAListOnlyWhereItHasNowhereToLook) {
    struct Case {
        const char* what;
        QByteArray platforms, socket, waylandDisplay, runtimeDir, expected;
    };
    // A Wayland entry leaves the list only when there is no socket, no runtime folder and no
    // absolute WAYLAND_DISPLAY; the relative "wayland-0" alone does not keep it, and a list of
    // nothing but Wayland is left as it is.
    const std::vector<Case> cases = {
        {"nowhere to look", "wayland;xcb", "", "", "", "xcb"},
        {"every Wayland variant", "wayland-egl;xcb;wayland", "", "wayland-0", "", "xcb"},
        {"a runtime folder to look in", "wayland;xcb", "", "", "/run/user/1000", "wayland;xcb"},
        {"a socket handed over", "wayland;xcb", "3", "", "", "wayland;xcb"},
        {"a socket named by its full path", "wayland;xcb", "", "/tmp/w", "", "wayland;xcb"},
        {"nothing but Wayland", "wayland", "", "", "", "wayland"},
        {"no Wayland at all", "xcb", "", "", "", "xcb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(velmoria::WithoutUnreachableWayland(c.platforms, c.socket, c.waylandDisplay,
                                                      c.runtimeDir)
                      .toStdString(),
                  c.expected.toStdString());
    }
}

TEST(EditorProgram, APlatformThatCannotStartForAnotherReasonKeepsQtsWords) {
    // Not a display problem: the one line would mislead, so Qt's own text
    // stays, but the exit is as orderly.
    const ProcessResult r =
        RunProgram(QStringLiteral(VELMORIA_EDITOR), {}, kDisplayVariables,
                   {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("nosuchplatform")}});
    EXPECT_EQ(r.exitCode, 1);
    // Qt's own words name the platform in quotes, and the display message must not appear.
    EXPECT_NE(r.err.indexOf("\"nosuchplatform\""), -1) << r.err.toStdString();
    EXPECT_EQ(r.err.indexOf("needs a graphical display"), -1) << r.err.toStdString();
}

TEST(EditorProgram, BothProgramsAnswerVersionLongAndShort) {
    const std::vector<std::pair<QString, std::string>> programs = {
        {QStringLiteral(VELMORIA_EDITOR), "velmoria-editor"},
        {QStringLiteral(VELMORIA_SAVE_TOOL), "velmoria-save"}};
    for (const auto& [program, name] : programs) {
        for (const char* option : {"--version", "-v"}) {
            SCOPED_TRACE(name + " " + option);
            // Every display variable is removed and nothing is set, so the version must come
            // without any platform starting.
            const ProcessResult r =
                RunProgram(program, {QString::fromLatin1(option)}, kDisplayVariables, {});
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(r.out.toStdString(), name + " " VELMORIA_VERSION "\n");
            EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        }
    }
}

} // namespace
