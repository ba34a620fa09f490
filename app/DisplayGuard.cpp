/*
 * Catches Qt's log messages while the application object is built, so that failing to reach a
 * window system can end in one readable line. The constructor installs Hold as the message handler
 * and keeps the previous handler in a single function-local Holding, which its mutex guards. Hold
 * queues each message until a fatal one arrives. Then it either prints NoDisplayText or replays
 * everything to the previous handler, and exits. Started, which the destructor also runs, puts the
 * previous handler back and replays the queue. SkipUnreachableWayland edits QT_QPA_PLATFORM, so it
 * has to run before the guard and the application object.
 */
#include "app/DisplayGuard.h"

#include <QList>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace velmoria {
namespace {

// The context holds only pointers, valid for one handler call, so its strings are copied here to
// outlive it.
struct HeldMessage {
    QtMsgType type;
    QByteArray file;
    int line;
    QByteArray function;
    QByteArray category;
    QString text;
};

struct Holding {
    std::mutex lock;
    QtMessageHandler previous = nullptr;
    QList<HeldMessage> held;
    bool active = false;
};

Holding& State() {
    static Holding holding;
    return holding;
}

// A null array turns back into a null pointer, so the handler sees a missing file, function or
// category just as the original call did.
void Forward(QtMessageHandler to, const HeldMessage& m) {
    const QMessageLogContext context(m.file.isNull() ? nullptr : m.file.constData(), m.line,
                                     m.function.isNull() ? nullptr : m.function.constData(),
                                     m.category.isNull() ? nullptr : m.category.constData());
    to(m.type, context, m.text);
}

// Shown as it is, but for control bytes, which a terminal would act on.
QString Visible(const QByteArray& value) {
    // Each UTF-16 unit below 0x20 or equal to 0x7f becomes '?', so "host:0" followed by a newline
    // prints as "host:0?".
    QString text = QString::fromLocal8Bit(value);
    for (QChar& c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            c = QLatin1Char('?');
        }
    }
    return text;
}

void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    Holding& state = State();
    std::unique_lock guard(state.lock);
    const HeldMessage message{type,
                              QByteArray(context.file),
                              context.line,
                              QByteArray(context.function),
                              QByteArray(context.category),
                              text};
    // Ordinary messages are only queued; none reaches the terminal until Started runs or a fatal
    // message arrives.
    if (type != QtFatalMsg) {
        state.held.append(message);
        return;
    }
    // Qt aborts once this returns: the platform could not be started.
    QString all;
    // The queued texts and the fatal one are joined with newlines, so FailedForWantOfDisplay can
    // search them all in one string.
    for (const HeldMessage& m : state.held) {
        all += m.text + QLatin1Char('\n');
    }
    all += text;
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    if (FailedForWantOfDisplay(all, qgetenv("QT_QPA_PLATFORM"), display, wayland)) {
        std::fprintf(stderr, "%s\n", NoDisplayText(display, wayland).toLocal8Bit().constData());
    } else {
        // When the cause is not a missing display, the whole queue and then the fatal message go
        // to the previous handler, in the order they came.
        for (const HeldMessage& m : state.held) {
            Forward(state.previous, m);
        }
        Forward(state.previous, message);
    }
    // _Exit skips Qt's abort, atexit handlers, static destructors and stdio flushing, so every C
    // stream is flushed first; both branches exit with kExitNoDisplay.
    std::fflush(nullptr);
    std::_Exit(kExitNoDisplay);
}

} // namespace

DisplayGuard::DisplayGuard() {
    // Where warnings are made fatal, a held one would abort unseen.
    if (qEnvironmentVariableIsSet("QT_FATAL_WARNINGS") ||
        qEnvironmentVariableIsSet("QT_FATAL_CRITICALS")) {
        // Nothing is installed and active stays false, so Started and the destructor do nothing.
        return;
    }
    Holding& state = State();
    std::unique_lock guard(state.lock);
    // Anything left from an earlier guard is dropped; the handler is installed while the lock is
    // held, so Hold waits until the state is complete.
    state.held.clear();
    state.active = true;
    state.previous = qInstallMessageHandler(Hold);
}

DisplayGuard::~DisplayGuard() {
    Started();
}

void DisplayGuard::Started() {
    Holding& state = State();
    QList<HeldMessage> held;
    {
        std::unique_lock guard(state.lock);
        // A second call, or a call after a constructor that installed nothing, stops here, which
        // lets the destructor call Started again.
        if (!state.active) {
            return;
        }
        state.active = false;
        qInstallMessageHandler(state.previous);
        // The queue is moved out under the lock and replayed after the lock is released, so the
        // previous handler runs without it.
        held.swap(state.held);
    }
    for (const HeldMessage& m : held) {
        Forward(state.previous, m);
    }
}

QString NoDisplayText(const QByteArray& display, const QByteArray& waylandDisplay) {
    QString where;
    // With DISPLAY ":0" and no WAYLAND_DISPLAY, the line ends "but none answered at DISPLAY=:0".
    if (display.isEmpty() && waylandDisplay.isEmpty()) {
        where = QStringLiteral("DISPLAY and WAYLAND_DISPLAY are not set");
    } else {
        QStringList named;
        if (!display.isEmpty()) {
            named << QStringLiteral("DISPLAY=%1").arg(Visible(display));
        }
        if (!waylandDisplay.isEmpty()) {
            named << QStringLiteral("WAYLAND_DISPLAY=%1").arg(Visible(waylandDisplay));
        }
        where = QStringLiteral("none answered at %1").arg(named.join(QStringLiteral(", ")));
    }
    return QStringLiteral("velmoria-editor: needs a graphical display (X11 or Wayland), but %1")
        .arg(where);
}

bool FailedForWantOfDisplay(const QString& heldMessages, const QByteArray& platformSpec,
                            const QByteArray& display, const QByteArray& waylandDisplay) {
    // What the xcb and wayland plugins say when they find no server.
    if (heldMessages.contains(QLatin1String("could not connect to display")) ||
        heldMessages.contains(QLatin1String("Failed to create wl_display")) ||
        heldMessages.contains(QLatin1String("could not connect to the Wayland"))) {
        return true;
    }
    // No plugin named the cause, yet a display variable is set, so the failure is treated as
    // something else.
    if (!display.isEmpty() || !waylandDisplay.isEmpty()) {
        return false;
    }
    // With its messages turned off, a plugin that needs a display is still
    // known by its name; "offscreen" or "vnc", say, need none.
    for (const QByteArray& entry : platformSpec.split(';')) {
        // An entry's name is the part before ':', trimmed, so "xcb:arg" gives "xcb". An empty spec
        // splits into one empty entry, so "" gives true, "offscreen" false and "wayland;xcb" true.
        const QByteArray name = entry.split(':').front().trimmed();
        if (!name.isEmpty() && name != "xcb" && !name.startsWith("wayland")) {
            return false;
        }
    }
    return true;
}

QByteArray WithoutUnreachableWayland(const QByteArray& platformSpec,
                                     const QByteArray& waylandSocket,
                                     const QByteArray& waylandDisplay,
                                     const QByteArray& runtimeDir) {
    // Any of these means a socket may be found, so the list is kept whole.
    if (!waylandSocket.isEmpty() || waylandDisplay.startsWith('/') || !runtimeDir.isEmpty()) {
        return platformSpec;
    }
    QList<QByteArray> kept;
    for (const QByteArray& entry : platformSpec.split(';')) {
        // Entries are tested by trimmed name but kept as written, so "wayland; xcb" becomes "
        // xcb".
        if (!entry.split(':').front().trimmed().startsWith("wayland")) {
            kept.append(entry);
        }
    }
    // "wayland-egl" alone would leave nothing, so the list is returned unchanged and its failure
    // still reaches Hold.
    if (kept.isEmpty()) {
        return platformSpec;
    }
    return kept.join(';');
}

void SkipUnreachableWayland() {
    const QByteArray platforms = qgetenv("QT_QPA_PLATFORM");
    if (platforms.isEmpty()) {
        return;
    }
    const QByteArray kept =
        WithoutUnreachableWayland(platforms, qgetenv("WAYLAND_SOCKET"), qgetenv("WAYLAND_DISPLAY"),
                                  qgetenv("XDG_RUNTIME_DIR"));
    // The variable is rewritten only when an entry was actually dropped.
    if (kept != platforms) {
        qputenv("QT_QPA_PLATFORM", kept);
    }
}

} // namespace velmoria
