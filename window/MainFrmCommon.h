#pragma once
// What the files of TFormMain share and nothing else includes: its
// pictures by name, and Handle, which every handler runs in.

#include "document/UserErrors.h"
#include "window/MainFrm.h"

#include <QPixmap>
#include <QString>
#include <new>

namespace velmoria {
namespace {

inline QPixmap Picture(const QString& name) {
    return QPixmap(QStringLiteral(":/images/") + name);
}

} // namespace

template <class F> void TFormMain::Handle(F&& handler) {
    // Only what the player's files or choices caused is theirs to read; a
    // fault of the program goes on to end it rather than pose as their error.
    try {
        handler();
    } catch (const UserError& e) {
        ReportError(QString::fromStdString(e.what()));
    } catch (const std::bad_alloc&) {
        // A save too big for this machine: said as the core says it, not as
        // the library's "std::bad_alloc".
        ReportError(QString::fromUtf8(NoMemoryForSaveReason().data(),
                                      static_cast<qsizetype>(NoMemoryForSaveReason().size())));
    }
}

} // namespace velmoria
