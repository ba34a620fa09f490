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
#include <shellapi.h>
#include <objbase.h>
// clang-format on

#include <filesystem>
#include <memory>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
    namespace fs = std::filesystem;
    // The save first: it reads while everything below runs.
    std::unique_ptr<velmoria::win32::SaveOpening> opening;
    int count = 0;
    if (PWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count)) {
        if (count > 1) {
            opening = std::make_unique<velmoria::win32::SaveOpening>(fs::path(arguments[1]));
        }
        LocalFree(arguments);
    }
    // The manifest asks for this too; a copy started without it still draws sharp.
    velmoria::win32::BecomePerMonitorAware();
    velmoria::win32::DecodePicturesAhead();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const fs::path program = velmoria::platform::ProgramFile();
    const fs::path fallback = velmoria::platform::UserDataFolder() / L"Velmoria Saved Game Editor";
    velmoria::win32::TFormMain form(velmoria::SettingsPathFor(program), fallback);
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
    CoUninitialize();
    return static_cast<int>(message.wParam);
}
