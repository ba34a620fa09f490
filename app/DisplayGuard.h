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

} // namespace velmoria
