#include "win32window/WinUiSeam.h"

#include "platform/KnownFolders.h"
#include "win32window/BackupsDialog.h"
#include "win32window/WideText.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shobjidl.h>
// clang-format on

#include <exception>

namespace velmoria::win32 {
namespace {

HWND Owner(void* owner) {
    return static_cast<HWND>(owner);
}

// COM for the dialog and the shell, started on the window's thread when one
// is first needed, not at every start of the program.
void StartCom() {
    thread_local const bool started =
        SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    (void)started;
}

// A task dialog without an icon and with an empty title, as the program's
// own boxes are where visual styles are active; the button's id, or 0.
int AskTask(HWND owner, const std::wstring& text, const std::vector<TASKDIALOG_BUTTON>& buttons,
            TASKDIALOG_COMMON_BUTTON_FLAGS common, int defaultButton, bool cancellable) {
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.hwndParent = owner;
    config.dwFlags = cancellable ? TDF_ALLOW_DIALOG_CANCELLATION : 0;
    config.dwCommonButtons = common;
    config.pszWindowTitle = L"";
    config.pszContent = text.c_str();
    config.cButtons = static_cast<UINT>(buttons.size());
    config.pButtons = buttons.empty() ? nullptr : buttons.data();
    config.nDefaultButton = defaultButton;
    int pressed = 0;
    if (FAILED(TaskDialogIndirect(&config, &pressed, nullptr, nullptr))) {
        return 0;
    }
    return pressed;
}

bool AskYesNo(HWND owner, const std::string& question, UINT icon) {
    // MB_DEFBUTTON2: No is the default; Escape answers No as a Yes/No box has no Cancel.
    return MessageBoxW(owner, Widen(question).c_str(), Widen(ProgramTitle()).c_str(),
                       MB_YESNO | MB_DEFBUTTON2 | icon) == IDYES;
}

} // namespace

std::filesystem::path DesktopWinSeam::OpenFileName(const OpenFileQuestion& question) {
    const std::filesystem::path& folder = question.folder;
    StartCom();
    IFileOpenDialog* dialog = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&dialog)))) {
        return {};
    }
    // "*.*" lists every file: saves often have no extension.
    const std::wstring filterName = Widen(question.filterName);
    const COMDLG_FILTERSPEC filter[] = {{filterName.c_str(), L"*.*"}};
    dialog->SetFileTypes(1, filter);
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_FILEMUSTEXIST | FOS_FORCEFILESYSTEM);
    auto item = [](const std::filesystem::path& p) {
        IShellItem* shell = nullptr;
        if (FAILED(SHCreateItemFromParsingName(p.c_str(), nullptr, IID_PPV_ARGS(&shell)))) {
            return static_cast<IShellItem*>(nullptr);
        }
        return shell;
    };
    if (IShellItem* start = folder.empty() ? nullptr : item(folder)) {
        dialog->SetFolder(start);
        start->Release();
    }
    for (const std::filesystem::path& place : question.places) {
        if (IShellItem* shell = item(place)) {
            dialog->AddPlace(shell, FDAP_TOP);
            shell->Release();
        }
    }
    std::filesystem::path chosen;
    if (SUCCEEDED(dialog->Show(Owner(owner_)))) {
        IShellItem* result = nullptr;
        if (SUCCEEDED(dialog->GetResult(&result))) {
            PWSTR name = nullptr;
            if (SUCCEEDED(result->GetDisplayName(SIGDN_FILESYSPATH, &name))) {
                chosen = name;
                CoTaskMemFree(name);
            }
            result->Release();
        }
    }
    dialog->Release();
    return chosen;
}

bool DesktopWinSeam::ConfirmSave() {
    // No close button and no Escape: the box is left only by an answer, and
    // only No stops the save.
    return AskTask(Owner(owner_), Widen(kConfirmSaveQuestion), {},
                   TDCBF_YES_BUTTON | TDCBF_NO_BUTTON, IDYES, false) != IDNO;
}

SaveChangesAnswer DesktopWinSeam::AskSaveChanges(const std::string& question) {
    const std::vector<TASKDIALOG_BUTTON> buttons = {{IDYES, L"&Save"}, {IDNO, L"Do&n't Save"}};
    switch (AskTask(Owner(owner_), Widen(question), buttons, TDCBF_CANCEL_BUTTON, IDYES, true)) {
    case IDYES:
        return SaveChangesAnswer::Save;
    case IDNO:
        return SaveChangesAnswer::Discard;
    default:
        return SaveChangesAnswer::Cancel;
    }
}

bool DesktopWinSeam::ConfirmLosingBytes(const std::string& question) {
    return AskYesNo(Owner(owner_), question, 0);
}

bool DesktopWinSeam::ConfirmOverwrite(const std::string& question) {
    return AskYesNo(Owner(owner_), question, MB_ICONWARNING);
}

bool DesktopWinSeam::ConfirmWhileGameRuns(const std::string& question) {
    return AskYesNo(Owner(owner_), question, MB_ICONWARNING);
}

void DesktopWinSeam::ShowError(const std::string& title, const std::string& text) {
    MessageBoxW(Owner(owner_), Widen(text).c_str(), Widen(title).c_str(), MB_OK | MB_ICONERROR);
}

void DesktopWinSeam::ShowMessage(const std::string& text) {
    MessageBoxW(Owner(owner_), Widen(MessageBoxText(text)).c_str(), Widen(ProgramTitle()).c_str(),
                MB_OK);
}

void DesktopWinSeam::OpenUrl(const std::string& url) {
    // The shell's "open" verb, no parameters, no working folder; its
    // success is not the log's to report.
    StartCom();
    ShellExecuteW(Owner(owner_), L"open", Widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

BackupChoice DesktopWinSeam::ChooseBackup(const BackupListQuestion& question) {
    return ShowBackupsDialog(Owner(owner_), question);
}

std::string ProgramTitle() {
    // The caption of the box that may be telling of a failure: a program
    // whose own name cannot be had has boxes without one.
    try {
        return ApplicationTitle(Narrow(platform::ProgramFile().filename().wstring()));
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace velmoria::win32
