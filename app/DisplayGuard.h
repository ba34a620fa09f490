#pragma once
// Qt ends a program whose window system cannot be reached with abort() and
// a screenful of plugin advice. While the application object is made, this
// holds Qt's messages back: when the platform fails for want of a display,
// the editor says so in one line and exits 1; when it fails for another
// reason, Qt's own messages follow and the exit is 1 too; once the platform
// is up, the held messages go out as they would have.

#include <QByteArray>
#include <QString>

namespace velmoria {

inline constexpr int kExitNoDisplay = 1;

class DisplayGuard {
public:
    DisplayGuard();
    ~DisplayGuard(); // as Started()
    DisplayGuard(const DisplayGuard&) = delete;
    DisplayGuard& operator=(const DisplayGuard&) = delete;

    // The platform is up: held messages go out, Qt's handler is back.
    void Started();
};

// The one line for a platform that failed; display and waylandDisplay are
// the variables' values, empty when unset.
QString NoDisplayText(const QByteArray& display, const QByteArray& waylandDisplay);

// Whether a failed start was for want of a display: a plugin said it could
// not connect, or nothing names a display for a platform that needs one
// (platformSpec is QT_QPA_PLATFORM, e.g. "wayland;xcb"; empty for Qt's
// default).
bool FailedForWantOfDisplay(const QString& heldMessages, const QByteArray& platformSpec,
                            const QByteArray& display, const QByteArray& waylandDisplay);

// What a platform list (QT_QPA_PLATFORM) leaves once the Wayland platforms
// are taken out where no Wayland socket can be found: no WAYLAND_SOCKET, no
// WAYLAND_DISPLAY that is a full path, and no XDG_RUNTIME_DIR to look in.
// The Wayland library would print a line of its own to standard error
// there, beyond the guard's reach, and fail all the same. A list of nothing
// but Wayland platforms is left as it is, so its failure is still told.
QByteArray WithoutUnreachableWayland(const QByteArray& platformSpec,
                                     const QByteArray& waylandSocket,
                                     const QByteArray& waylandDisplay,
                                     const QByteArray& runtimeDir);

// Applies WithoutUnreachableWayland to this process's QT_QPA_PLATFORM,
// before the application object is made.
void SkipUnreachableWayland();

} // namespace velmoria
