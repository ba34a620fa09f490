// velmoria-editor.exe: the editor's window on Windows. The settings file
// lies beside the program (the portable layout: nothing to install); a file
// named on the command line opens as Open opens it, read from the start on
// a thread of its own while the window is made.

#include "platform/KnownFolders.h"
#include "tasks/TaskList.h"
#include "win32window/DpiCalls.h"
#include "win32window/FormMain.h"
#include "win32window/Pictures.h"
#include "win32window/SaveOpening.h"

// clang-format off
#include <windows.h>
// clang-format on

#include <filesystem>
#include <memory>
#include <system_error>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
    namespace fs = std::filesystem;
    // The save first: it reads while everything below runs.
    // The C runtime's split of the command line: the shell's own would
    // load the shell at every start.
    std::unique_ptr<velmoria::win32::SaveOpening> opening;
    if (__argc > 1) {
        // Taken from the folder the editor was started in, as the Qt window
        // takes it: the log then says where the file is, as Open's does.
        const fs::path named(__wargv[1]);
        std::error_code unknown;
        const fs::path full = fs::absolute(named, unknown);
        opening = std::make_unique<velmoria::win32::SaveOpening>(unknown ? named : full);
    }
    // The manifest asks for this too; a copy started without it still draws sharp.
    velmoria::win32::BecomePerMonitorAware();
    velmoria::win32::DecodePicturesAhead();
    const fs::path program = velmoria::platform::ProgramFile();
    velmoria::win32::TFormMain form(velmoria::SettingsPathFor(program), [] {
        return velmoria::platform::UserDataFolder() / L"Velmoria Saved Game Editor";
    });
    form.ShowOpening(opening.get(), show);
    if (form.TerminateRequested()) {
        DestroyWindow(form.Handle());
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!form.PreTranslate(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return static_cast<int>(message.wParam);
}
