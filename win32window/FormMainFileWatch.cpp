// TFormMain watching the open file's folder and what a change there does,
// as the session's DiskChange decides.

#include "session/EditorTexts.h"
#include "win32window/FormMainCommon.h"

// clang-format off
#include <windows.h>
// clang-format on

#include <memory>
#include <optional>
#include <string>

namespace velmoria::win32 {
namespace {

// The file's size and times: what tells one change from the next; none
// when no file is there.
std::optional<std::string> DiskVersion(const std::filesystem::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        return std::nullopt;
    }
    auto time = [](const FILETIME& t) {
        return std::to_string((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                              t.dwLowDateTime);
    };
    return std::to_string((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) |
                          data.nFileSizeLow) +
           " " + time(data.ftLastWriteTime) + " " + time(data.ftCreationTime);
}

} // namespace

void TFormMain::WatchOpenFile() {
    watch_.reset();
    if (!session_.IsOpen() || session_.Path().empty()) {
        return;
    }
    watch_ =
        std::make_unique<FolderWatch>(WatchedFolder(session_.Path()), window_, kMsgDiskChanged);
}

void TFormMain::fileWatcherChange() {
    Handle([&] {
        DiskSight sight;
        // A box of the window's disables its owner while it is open.
        sight.questionOpen = !IsWindowEnabled(window_);
        sight.version = DiskVersion(session_.Path());
        sight.editInBox = EditLeftInBox();
        sight.selected = FocusedNode();
        sight.taskOfSelected = tasks_.TaskOf(sight.selected);
        const DiskChangeStep step = diskChange_.Look(session_, sight);
        if (step.action == DiskChangeStep::Action::Wait) {
            SetTimer(window_, kTimerDiskSettle, static_cast<UINT>(kDiskSettle.count()), nullptr);
            return;
        }
        for (const SessionLine& line : step.lines) {
            Log(line);
        }
        if (step.action != DiskChangeStep::Action::Reread) {
            return;
        }
        struct Again {
            bool& flag;
            ~Again() { flag = false; }
        } again{rereading_};
        rereading_ = true;
        const std::filesystem::path path = session_.Path();
        OpenFile(path);
        const Reselected kept = ReselectAfterReread(session_, step, tasks_);
        if (kept.node != kNoNode) {
            JumpTo(kept.node);
        }
        if (kept.task >= 0) {
            SendMessageW(comboboxTasks, CB_SETCURSEL, static_cast<WPARAM>(kept.task), 0);
        }
    });
}

} // namespace velmoria::win32
