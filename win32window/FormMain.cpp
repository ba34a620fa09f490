// TFormMain made and shown: its window at its size for its DPI, the save
// read at start taken in before the first paint, the settings file and the
// task list read at FormCreate, and the close; and what every handler
// shares: the error box, the log, a control's text.

#include "win32window/FormMain.h"

#include "document/LogLines.h"
#include "document/LogLink.h"
#include "games/SaveFinder.h"
#include "session/EditorTexts.h"
#include "session/UnsavedQuestion.h"
#include "tasks/TaskList.h"
#include "win32window/DpiCalls.h"
#include "win32window/FormMainCommon.h"
#include "win32window/Pictures.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <optional>
#include <system_error>

namespace velmoria::win32 {
namespace {

const wchar_t* const kWindowClass = L"VelmoriaFormMain";

// A shown line's pieces in the control's UTF-16.
std::vector<RichLogPiece> LogPieces(const ShownLine& line) {
    std::vector<RichLogPiece> pieces;
    pieces.reserve(line.pieces.size());
    for (const ShownPiece& piece : line.pieces) {
        const std::u16string text = piece.Utf16();
        pieces.push_back({std::wstring(text.begin(), text.end()), piece.link});
    }
    return pieces;
}

// A window of this size centred on the screen, wholly inside its work area.
RECT Centred(HMONITOR screen, SIZE size) {
    MONITORINFO about{};
    about.cbSize = sizeof(about);
    GetMonitorInfoW(screen, &about);
    const RECT& area = about.rcWork;
    const int width = std::min<int>(size.cx, area.right - area.left);
    const int height = std::min<int>(size.cy, area.bottom - area.top);
    const int x = area.left + (area.right - area.left - width) / 2;
    const int y = area.top + (area.bottom - area.top - height) / 2;
    return RECT{x, y, x + width, y + height};
}

} // namespace

std::vector<std::wstring> InitialLogLines() {
    std::vector<std::wstring> lines;
    for (const std::string& line : OpeningLogLines()) {
        lines.push_back(Widen(line));
    }
    return lines;
}

TFormMain::TFormMain(std::filesystem::path iniPath,
                     std::function<std::filesystem::path()> fallbackFolder, EditorDialogs* seam)
    : seam_(seam), iniPath_(std::move(iniPath)), fallbackFolder_(std::move(fallbackFolder)),
      doc_(&session_.Document()), source_(std::make_unique<Source>(session_)) {
    static const bool registered = [] {
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);
        WNDCLASSEXW form{};
        form.cbSize = sizeof(form);
        form.lpfnWndProc = WindowProc;
        form.hInstance = GetModuleHandleW(nullptr);
        form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        form.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        form.lpszClassName = kWindowClass;
        WNDCLASSEXW panel = form;
        panel.lpfnWndProc = PanelProc;
        panel.lpszClassName = kPanelClass;
        return RegisterClassExW(&form) != 0 && RegisterClassExW(&panel) != 0;
    }();
    (void)registered;
    // Made at its size for the DPI it opens at (its screen's, most likely
    // the system's), and each control made in its place with its font:
    // nothing is sized or measured twice on the way to the screen.
    constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    constexpr DWORD kExStyle = WS_EX_CONTROLPARENT | WS_EX_ACCEPTFILES;
    auto frameFor = [](UINT dpi) {
        RECT frame{0, 0, MulDiv(kDesignWidth, static_cast<int>(dpi), 96),
                   MulDiv(kDesignHeight, static_cast<int>(dpi), 96)};
        AdjustWindowRectForDpi(&frame, kStyle, kExStyle, dpi);
        return SIZE{frame.right - frame.left, frame.bottom - frame.top};
    };
    dpi_ = SystemDpi();
    SIZE frame = frameFor(dpi_);
    // Where Show puts it: centred on the main screen.
    const RECT at = Centred(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), frame);
    window_ = CreateWindowExW(kExStyle, kWindowClass, Widen(WindowTitle()).c_str(), kStyle, at.left,
                              at.top, at.right - at.left, at.bottom - at.top, nullptr, nullptr,
                              GetModuleHandleW(nullptr), this);
    if (window_ == nullptr) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "the window cannot be made");
    }
    if (seam_ == nullptr) {
        ownSeam_ = std::make_unique<DesktopWinSeam>(window_);
        seam_ = ownSeam_.get();
    }
    if (const UINT dpi = DpiOf(window_); dpi != dpi_) {
        dpi_ = dpi;
        frame = frameFor(dpi_);
        SetWindowPos(window_, nullptr, 0, 0, frame.cx, frame.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    font_ = DialogFont(dpi_);
    CreateControls();
    ApplyPictures(dpi_);
    FormCreate();
}

TFormMain::~TFormMain() {
    watch_.reset();
    if (window_ != nullptr && IsWindow(window_)) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        tree.SetSource(nullptr);
        DestroyWindow(window_);
    }
    for (HIMAGELIST list : {openPicture_, savePicture_}) {
        if (list != nullptr) {
            ImageList_Destroy(list);
        }
    }
    if (font_ != nullptr) {
        DeleteObject(font_);
    }
}

void TFormMain::Show(int how) {
    // Most often made there already; moving a window costs a trip to the
    // display under Wine.
    RECT placed{};
    GetWindowRect(window_, &placed);
    const RECT centred = Centred(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY),
                                 SIZE{placed.right - placed.left, placed.bottom - placed.top});
    if (!EqualRect(&placed, &centred)) {
        SetWindowPos(window_, nullptr, centred.left, centred.top, centred.right - centred.left,
                     centred.bottom - centred.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    tree.MeasureRows();
    ShowWindow(window_, how);
    UpdateWindow(window_);
}

void TFormMain::ShowOpening(SaveOpening* opening, int how) {
    // The read and the window's making take about as long each: a read
    // about to end is waited for (no longer than a player would see as a
    // wait), so the window shows with its tree instead of empty and then
    // painted again.
    constexpr std::chrono::milliseconds kPatience{100};
    if (opening != nullptr && !terminateRequested_ && opening->ReadWell(kPatience)) {
        OpenFile(*opening);
        Show(how);
        return;
    }
    Show(how);
    if (opening != nullptr && !terminateRequested_) {
        OpenFile(*opening);
    }
}

HWND TFormMain::Control(std::string_view name) const {
    const std::pair<std::string_view, HWND> controls[] = {
        {"FormMain", window_},
        {"tree", tree.Handle()},
        {"pnlContainer", pnlContainer},
        {"EditDataLabel", EditDataLabel},
        {"EditData", EditData},
        {"EditFileNameLabel", EditFileNameLabel},
        {"EditFileName", EditFileName},
        {"LabelLevel", LabelLevel},
        {"ComboBoxLevel", ComboBoxLevel},
        {"LabelTasks", LabelTasks},
        {"comboboxTasks", comboboxTasks},
        {"btnOpen", btnOpen},
        {"btnSave", btnSave},
        {"btnBackups", btnBackups},
        {"MemoLog", MemoLog.Handle()},
        {"findBox", findBox_},
        {"findValues", findValues_},
        {"findNote", findNote_},
    };
    for (const auto& [shown, handle] : controls) {
        if (shown == name) {
            return handle;
        }
    }
    return nullptr;
}

void TFormMain::ReportError(const std::string& message) {
    seam_->ShowError(ProgramTitle(), ErrorReportText(message));
}

void TFormMain::Log(const std::wstring& line, bool bold) {
    MemoLog.AppendLine(line, bold);
}

void TFormMain::Log(const SessionLine& line) {
    const ShownLine shown = LineToShow(line);
    MemoLog.AppendLine(LogPieces(shown), shown.bold);
}

std::wstring TFormMain::Text(HWND control) const {
    const int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), length + 1)));
    return text;
}

NodeId TFormMain::FocusedNode() const {
    return tree.Focused();
}

void TFormMain::FormCreate() {
    Handle([&] {
        session_.Close();
        EnableWindow(EditData, FALSE);
        EnableWindow(EditFileName, FALSE);
        SendMessageW(comboboxTasks, CB_RESETCONTENT, 0, 0);
        tasks_.SetTasks({});
        if (EnsureIniFile(iniPath_) == EnsureResult::CannotCreate) {
            // A program folder the player cannot write (Program Files): the
            // settings live in the player's own data folder instead.
            const std::filesystem::path folder =
                fallbackFolder_ ? fallbackFolder_() : std::filesystem::path();
            const std::filesystem::path fallback = folder / std::string(kSettingsFileName);
            std::error_code ignored;
            std::filesystem::create_directories(folder, ignored);
            if (!folder.empty() && EnsureIniFile(fallback) != EnsureResult::CannotCreate) {
                Log(L"The program's folder cannot be written: the common tasks are read from \"" +
                    ShownPath(fallback) + L"\"");
                iniPath_ = fallback;
            } else {
                seam_->ShowMessage(std::string(kIniCreateFailedMessage));
                terminateRequested_ = true;
            }
        }
        TaskList tasks = LoadTasks(iniPath_);
        for (const std::string& description : tasks.descriptions) {
            SendMessageW(comboboxTasks, CB_ADDSTRING, 0,
                         reinterpret_cast<LPARAM>(FromCp1252(description).c_str()));
        }
        // A program about to end has said why in its message box.
        if (const std::optional<LogLine> none = NoTasksLine(tasks, iniPath_);
            none && !terminateRequested_) {
            Log(SessionLine{*none});
        }
        SendMessageW(comboboxTasks, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        tasks_.SetTasks(std::move(tasks.TaskItemNames));
    });
}

bool TFormMain::FormClose() {
    if (!SettleUnsavedChanges(kBeforeClosing)) {
        return false;
    }
    watch_.reset();
    tree.SetSource(nullptr);
    session_.Close();
    tree.SetSource(source_.get());
    tasks_.SetTasks({});
    return true;
}

void TFormMain::MemoLogURLClick(const std::wstring& text) {
    Handle([&] {
        if (const std::optional<std::string> address = LinkAddress(Narrow(text))) {
            seam_->OpenUrl(*address);
        }
    });
}

} // namespace velmoria::win32
