// The Backups... button's handler: the session lists and restores
// (session/RestoreFlow.h), the window shows what it returns, as the Qt
// window's does.

#include "session/RestoreFlow.h"
#include "session/ShownLine.h"
#include "win32window/FormMainCommon.h"

#include <filesystem>

namespace velmoria::win32 {

void TFormMain::btnBackupsClick() {
    Handle([&] {
        if (!session_.IsOpen()) {
            seam_->ShowMessage("Open a saved game to see the versions of it that are kept.");
            return;
        }
        const BoxEdits edits = PendingEdits();
        const RestoreReport report = RunBackupsDialog(
            session_, *seam_, edits, VisibleControls(Narrow(session_.Path().filename().wstring())));
        if (!report.restored) {
            ShowSaveReport(edits, report.unsaved);
            if (report.error) {
                ReportError(*report.error);
            }
            return;
        }
        // The session holds the restored save; the tree, boxes and watch
        // are made anew from the file, as a read after a change on disk
        // makes them, the log kept.
        for (const SessionLine& line : report.unsaved.lines) {
            Log(line);
        }
        for (const SessionLine& line : report.lines) {
            Log(line);
        }
        // A copy: the open closes the session, and its path with it.
        const std::filesystem::path path = session_.Path();
        struct Reread {
            bool& flag;
            ~Reread() { flag = false; }
        } reread{rereading_};
        rereading_ = true;
        OpenFile(path);
    });
}

} // namespace velmoria::win32
