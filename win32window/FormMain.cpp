#include "win32window/FormMain.h"

#include "document/Cp1252Utf8.h"
#include "document/LevelTable.h"
#include "document/LogLines.h"
#include "document/LogLink.h"
#include "document/SaveDocument.h"
#include "document/TypedText.h"
#include "document/UserErrors.h"
#include "games/SaveFinder.h"
#include "session/EditorTexts.h"
#include "session/FindRequest.h"
#include "session/OpenReport.h"
#include "session/ShownLine.h"
#include "session/UnsavedQuestion.h"
#include "session/ValueColumnText.h"
#include "tasks/FindBoxMatcher.h"
#include "tasks/TaskList.h"
#include "win32window/DpiCalls.h"
#include "win32window/Pictures.h"
#include "win32window/Resources.h"
#include "win32window/WideText.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <richedit.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <new>
#include <optional>
#include <system_error>

namespace velmoria::win32 {
namespace {

const wchar_t* const kWindowClass = L"VelmoriaFormMain";
const wchar_t* const kPanelClass = L"VelmoriaPanel";

// Control numbers; 1 and 2 are the dialog manager's OK and Cancel.
enum ControlId : int {
    kIdTree = 100,
    kIdPanel,
    kIdEditDataLabel,
    kIdEditData,
    kIdEditFileNameLabel,
    kIdEditFileName,
    kIdLabelLevel,
    kIdComboBoxLevel,
    kIdLabelTasks,
    kIdComboBoxTasks,
    kIdOpen,
    kIdSave,
    kIdLog,
    kIdFindBox,
    kIdFindValues,
    kIdFindNote,
};

constexpr int kLogHeight = 65;
constexpr int kPanelHeight = 184;
constexpr int kFindHeight = 24;
constexpr int kDropDownHeight = 200;

// A change in the open file's folder, posted by its FolderWatch.
constexpr UINT kMsgDiskChanged = WM_APP + 1;
// The timer of the file's settle time (kDiskSettle).
constexpr UINT_PTR kTimerDiskSettle = 1;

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

bool KeyDown(int key) {
    return (GetKeyState(key) & 0x8000) != 0;
}

// Typed text by the core's rule (document/TypedText.h), as the Qt window
// and the tool take it: a wchar_t is a UTF-16 unit on Windows.
TypedBytes TakeTyped(TypedField field, const std::wstring& typed) {
    TypedText taken = TakeTypedText(
        field, std::u16string_view(reinterpret_cast<const char16_t*>(typed.data()), typed.size()));
    return TypedBytes{std::move(taken.bytes), std::move(taken.refusal)};
}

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

// Control characters as visible escapes, by the session's rule.
std::wstring VisibleControls(std::wstring_view text) {
    return Widen(velmoria::VisibleControls(Narrow(text)));
}

std::wstring ShownPath(const std::filesystem::path& path) {
    return Widen(PathToShow(path));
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

// 8 points of the dialog font, measured at this DPI.
HFONT DialogFont(UINT dpi) {
    return CreateFontW(-MulDiv(8, static_cast<int>(dpi), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                       FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       CLEARTYPE_QUALITY, DEFAULT_PITCH, L"MS Shell Dlg 2");
}

} // namespace

std::vector<std::wstring> InitialLogLines() {
    std::vector<std::wstring> lines;
    for (const std::string& line : OpeningLogLines()) {
        lines.push_back(Widen(line));
    }
    return lines;
}

// The open save's tree as the list shows it.
class TFormMain::Source : public TreeListSource {
public:
    // The session's tree, whichever document the session holds.
    explicit Source(const EditingSession& session) : session_(session) {}
    std::span<const RowNode> TopLevelNodes() const override { return tree().TopLevelNodes(); }
    std::size_t ChildCount(RowNode k) const override { return tree().ChildCount(k); }
    RowNode Parent(RowNode k) const override { return tree().Parent(k); }
    std::wstring Text(RowNode k) const override { return FromCp1252(tree().Name(k)); }
    std::wstring ValueText(RowNode k) const override {
        const std::u16string shown = ValueColumnText(tree(), k);
        return std::wstring(shown.begin(), shown.end());
    }
    int Picture(RowNode k) const override { return static_cast<int>(tree().Kind(k)); }

private:
    const EntryTree& tree() const { return session_.Document().Tree(); }
    const EditingSession& session_;
};

struct TFormMain::Places {
    RECT tree, findBox, findValues, findNote, panel, log;
    // In the panel:
    RECT editDataLabel, editData, editFileNameLabel, editFileName, labelLevel, comboBoxLevel,
        labelTasks, comboboxTasks, btnOpen, btnSave;
};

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

void TFormMain::CreateControls() {
    HINSTANCE self = GetModuleHandleW(nullptr);
    RECT client{};
    GetClientRect(window_, &client);
    laidOut_ = SIZE{client.right, client.bottom};
    const Places at = PlacesFor(client.right, client.bottom);
    const auto font = reinterpret_cast<WPARAM>(font_);
    auto child = [&](HWND parent, DWORD exStyle, const wchar_t* kind, const wchar_t* text,
                     DWORD style, int id, const RECT& where) {
        HWND made =
            CreateWindowExW(exStyle, kind, text, WS_CHILD | WS_VISIBLE | style, where.left,
                            where.top, where.right - where.left, where.bottom - where.top, parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), self, nullptr);
        SendMessageW(made, WM_SETFONT, font, FALSE);
        return made;
    };
    // Made in tab order: the tree, then the panel's boxes and lists.
    tree.SetColumns({Widen(kNameColumnHeader), Widen(kValueColumnHeader), kNameColumnDesignWidth});
    SendMessageW(tree.Create(window_, kIdTree, dpi_, at.tree), WM_SETFONT, font, FALSE);
    tree.SetSource(source_.get());
    tree.onSelectionChange = [this] { treeChange(); };
    // The find box's controls are made when it first opens (CreateFindBox).

    pnlContainer =
        child(window_, WS_EX_CONTROLPARENT, kPanelClass, L"", WS_CLIPCHILDREN, kIdPanel, at.panel);
    SetWindowLongPtrW(pnlContainer, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    EditFileNameLabel = child(pnlContainer, 0, L"STATIC", L"File Name", SS_LEFT,
                              kIdEditFileNameLabel, at.editFileNameLabel);
    EditFileName =
        child(pnlContainer, WS_EX_CLIENTEDGE, L"EDIT", L"",
              ES_AUTOHSCROLL | WS_TABSTOP | WS_DISABLED, kIdEditFileName, at.editFileName);
    EditDataLabel =
        child(pnlContainer, 0, L"STATIC", L"Value", SS_LEFT, kIdEditDataLabel, at.editDataLabel);
    EditData = child(pnlContainer, WS_EX_CLIENTEDGE, L"EDIT", L"",
                     ES_AUTOHSCROLL | WS_TABSTOP | WS_DISABLED, kIdEditData, at.editData);
    // Any value or name a save holds goes through the boxes whole.
    SendMessageW(EditData, EM_SETLIMITTEXT, 0, 0);
    valueBox_.Attach(EditData);
    SendMessageW(EditFileName, EM_SETLIMITTEXT, 0, 0);
    LabelTasks =
        child(pnlContainer, 0, L"STATIC", L"Common Tasks", SS_LEFT, kIdLabelTasks, at.labelTasks);
    comboboxTasks = child(pnlContainer, 0, L"COMBOBOX", L"",
                          CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL |
                              WS_TABSTOP | WS_DISABLED,
                          kIdComboBoxTasks, at.comboboxTasks);
    LabelLevel = child(pnlContainer, 0, L"STATIC", L"Level", SS_LEFT, kIdLabelLevel, at.labelLevel);
    ComboBoxLevel = child(pnlContainer, 0, L"COMBOBOX", L"",
                          CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_DISABLED,
                          kIdComboBoxLevel, at.comboBoxLevel);
    // The buttons take no keyboard focus: Ctrl+O and Ctrl+S reach them.
    btnOpen = child(pnlContainer, 0, L"BUTTON", L"Open", BS_PUSHBUTTON, kIdOpen, at.btnOpen);
    btnSave = child(pnlContainer, 0, L"BUTTON", L"Save", BS_PUSHBUTTON, kIdSave, at.btnSave);
    for (HWND button : {btnOpen, btnSave}) {
        SetWindowSubclass(button, ButtonProc, 0, reinterpret_cast<DWORD_PTR>(this));
    }
    // The order of the panel's tab stops: File Name, Value, Common Tasks, Level.
    SetWindowPos(comboboxTasks, EditData, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(ComboBoxLevel, comboboxTasks, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    for (std::string_view title : LevelTitles) {
        SendMessageW(ComboBoxLevel, CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(FromCp1252(title).c_str()));
    }
    SendMessageW(ComboBoxLevel, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);

    SendMessageW(MemoLog.Create(window_, kIdLog, at.log), WM_SETFONT, font, FALSE);
    SetLogFace();
    MemoLog.onLinkClick = [this](const std::wstring& text) { MemoLogURLClick(text); };
    const std::vector<std::wstring> initial = InitialLogLines();
    MemoLog.AppendLine(initial[0]);
    MemoLog.AppendLine(initial[1]);
    MemoLog.AppendLine(std::vector<RichLogPiece>{{initial[2], true}});

    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(ProgramIcon(16)));
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(ProgramIcon(32)));
}

void TFormMain::ApplyDpi(UINT dpi, bool layOut) {
    dpi_ = dpi;
    HFONT font = DialogFont(dpi);
    tree.SetDpi(dpi);
    for (HWND control : {tree.Handle(), EditDataLabel, EditData, EditFileNameLabel, EditFileName,
                         LabelLevel, ComboBoxLevel, LabelTasks, comboboxTasks, btnOpen, btnSave,
                         MemoLog.Handle(), findBox_, findValues_, findNote_}) {
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    if (font_ != nullptr) {
        DeleteObject(font_);
    }
    font_ = font;
    SetLogFace();
    ApplyPictures(dpi);
    if (layOut) {
        LayOut();
    }
}

void TFormMain::SetLogFace() {
    // The log's text takes the dialog font too, as the RichEdit keeps its own.
    CHARFORMAT2W face{};
    face.cbSize = sizeof(face);
    face.dwMask = CFM_FACE | CFM_SIZE;
    face.yHeight = 8 * 20;
    wcscpy(face.szFaceName, L"MS Shell Dlg 2");
    SendMessageW(MemoLog.Handle(), EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&face));
}

void TFormMain::ApplyPictures(UINT dpi) {
    for (HIMAGELIST old : {openPicture_, savePicture_}) {
        if (old != nullptr) {
            ImageList_Destroy(old);
        }
    }
    treePictures_ = std::make_unique<PictureStrip>(dpi);
    tree.SetPictures(treePictures_.get());
    openPicture_ = ButtonPicture(VELMORIA_PNG_OPEN, dpi);
    savePicture_ = ButtonPicture(VELMORIA_PNG_SAVE, dpi);
    for (auto [button, picture] :
         {std::pair{btnOpen, openPicture_}, std::pair{btnSave, savePicture_}}) {
        BUTTON_IMAGELIST pictures{
            picture, {0, MulDiv(2, static_cast<int>(dpi), 96), 0, 0}, BUTTON_IMAGELIST_ALIGN_TOP};
        SendMessageW(button, BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&pictures));
    }
    const int item = tree.Scaled(16);
    SendMessageW(comboboxTasks, CB_SETITEMHEIGHT, 0, item);
    SendMessageW(comboboxTasks, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), item);
}

TFormMain::Places TFormMain::PlacesFor(int width, int height) const {
    auto s = [this](int design) { return MulDiv(design, static_cast<int>(dpi_), 96); };
    auto rect = [](int x, int y, int w, int h) { return RECT{x, y, x + w, y + h}; };
    Places at{};
    const int logTop = std::max(0, height - s(kLogHeight));
    const int panelTop = std::max(0, logTop - s(kPanelHeight));
    const int findHeight = findShown_ ? s(kFindHeight) : 0;
    const int treeHeight = std::max(0, panelTop - findHeight);
    at.tree = rect(0, 0, width, treeHeight);
    {
        const int y = treeHeight + s(2);
        const int h = s(kFindHeight) - s(4);
        const int noteWidth = s(90);
        const int valuesWidth = s(80);
        at.findBox = rect(s(4), y, std::max(s(60), width - s(12) - noteWidth - valuesWidth), h);
        at.findValues = rect(width - s(4) - noteWidth - valuesWidth, y, valuesWidth, h);
        at.findNote = rect(width - s(4) - noteWidth, y, noteWidth, h);
    }
    at.panel = rect(0, panelTop, width, s(kPanelHeight));
    at.log = rect(0, logTop, width, height - logTop);

    // Design places at 451 pixels; the extra width goes to the boxes and
    // the lists, and the buttons keep their distance from the right edge.
    const int dx = width - s(kDesignWidth);
    const int label = s(13);
    at.editDataLabel = rect(s(7), s(5), s(200), label);
    at.editData = rect(s(7), s(20), s(433) + dx, s(21));
    at.editFileNameLabel = rect(s(7), s(48), s(200), label);
    at.editFileName = rect(s(7), s(63), s(433) + dx, s(21));
    at.labelLevel = rect(s(8), s(90), s(200), label);
    at.comboBoxLevel = rect(s(7), s(105), s(433) + dx, s(22) + s(kDropDownHeight));
    at.labelTasks = rect(s(8), s(133), s(200), label);
    at.comboboxTasks = rect(s(7), s(148), s(241) + dx, s(22) + s(kDropDownHeight));
    at.btnOpen = rect(s(254) + dx, s(133), s(90), s(45));
    at.btnSave = rect(s(350) + dx, s(133), s(90), s(45));
    return at;
}

void TFormMain::LayOut() {
    RECT client{};
    GetClientRect(window_, &client);
    laidOut_ = SIZE{client.right, client.bottom};
    const Places at = PlacesFor(client.right, client.bottom);
    auto place = [](HWND control, const RECT& where) {
        MoveWindow(control, where.left, where.top, where.right - where.left,
                   where.bottom - where.top, TRUE);
    };
    tree.Place(at.tree);
    if (findShown_) {
        place(findBox_, at.findBox);
        place(findValues_, at.findValues);
        place(findNote_, at.findNote);
    }
    place(pnlContainer, at.panel);
    place(MemoLog.Handle(), at.log);
    place(EditDataLabel, at.editDataLabel);
    place(EditData, at.editData);
    place(EditFileNameLabel, at.editFileNameLabel);
    place(EditFileName, at.editFileName);
    place(LabelLevel, at.labelLevel);
    place(ComboBoxLevel, at.comboBoxLevel);
    place(LabelTasks, at.labelTasks);
    place(comboboxTasks, at.comboboxTasks);
    place(btnOpen, at.btnOpen);
    place(btnSave, at.btnSave);
}

template <class F> void TFormMain::Handle(F&& handler) {
    // Only what the player's files or choices caused is theirs to read; a
    // fault of the program goes on to end it rather than pose as their error.
    try {
        handler();
    } catch (const UserError& e) {
        ReportError(e.what());
    } catch (const std::bad_alloc&) {
        ReportError(std::string(NoMemoryForSaveReason())); // a save too big for this process
    }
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

bool TFormMain::SettleUnsavedChanges(std::string_view before) {
    bool goOn = false;
    Handle([&] {
        const BoxEdits edits = PendingEdits();
        const UnsavedReport report = velmoria::SettleUnsavedChanges(
            session_, *seam_, edits, Narrow(VisibleControls(session_.Path().filename().wstring())),
            before);
        ShowSaveReport(edits, report.save);
        goOn = report.goOn;
    });
    return goOn;
}

void TFormMain::UpdateTitle() {
    if (!session_.IsOpen()) {
        SetWindowTextW(window_, Widen(WindowTitle()).c_str());
        return;
    }
    const std::string title =
        WindowTitle(Narrow(ShownPath(session_.Path().filename())), HasUnsavedChanges() ? "*" : "");
    SetWindowTextW(window_, Widen(title).c_str());
}

void TFormMain::btnOpenClick() {
    Handle([&] {
        if (session_.IsOpen() && !SettleUnsavedChanges(kBeforeOpeningAnother)) {
            return;
        }
        const std::filesystem::path path = seam_->OpenFileName(OpenQuestion(openFolders_));
        if (path.empty()) {
            return;
        }
        OpenFile(path);
    });
}

void TFormMain::OpenFile(const std::filesystem::path& path) {
    OpenWith(path, [&] { return session_.Open(path); });
}

void TFormMain::OpenFile(SaveOpening& opening) {
    OpenWith(opening.Path(), [&] {
        const OpenResult result = opening.Wait();
        session_.TakeOpened(opening.Session());
        doc_ = &session_.Document();
        return result;
    });
}

void TFormMain::OpenWith(const std::filesystem::path& path,
                         const std::function<OpenResult()>& open) {
    Handle([&] {
        if (!rereading_) {
            openFolders_.RememberFolderOf(path);
        }
        // The list lets go of the rows before the tree they show goes;
        // closed first, the watch and the title go with the save shown.
        tree.SetSource(nullptr);
        struct Reattach {
            TFormMain& form;
            ~Reattach() { form.tree.SetSource(form.source_.get()); }
        } reattach{*this};
        session_.Close();
        WatchOpenFile();
        diskChange_.Forget();
        shownValue_.clear();
        shownName_.clear();
        UpdateTitle();
        filling_ = true;
        EnableWindow(comboboxTasks, FALSE);
        SendMessageW(comboboxTasks, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        tasks_.Forget();
        EnableWindow(ComboBoxLevel, FALSE);
        SendMessageW(ComboBoxLevel, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        EnableWindow(EditData, FALSE);
        valueBox_.SetValue(L"");
        EnableWindow(EditFileName, FALSE);
        filling_ = false;
        if (!rereading_) {
            MemoLog.Clear();
        }
        SetWindowTextW(EditFileName, L"");

        const OpenResult result = open();
        const OpenReport report =
            ReportOpen(session_, path, result, rereading_ ? OpenKind::ReadAgain : OpenKind::Chosen);
        for (const SessionLine& line : report.lines) {
            Log(line);
        }
        if (!report.opened) {
            return;
        }
        filling_ = true;
        SetWindowTextW(EditFileName, FromCp1252(doc_->SaveName()).c_str());
        shownName_ = Text(EditFileName);
        SendMessageW(ComboBoxLevel, CB_SETCURSEL, static_cast<WPARAM>(doc_->LevelIndex()), 0);
        filling_ = false;
        UpdateTitle();
        // Which tasks the save holds is asked when the list first shows or
        // takes one: a pass over every entry, kept off the way to the tree.
        InvalidateRect(comboboxTasks, nullptr, TRUE);
        EnableWindow(comboboxTasks, TRUE);
        EnableWindow(ComboBoxLevel, TRUE);
        EnableWindow(EditFileName, TRUE);
        WatchOpenFile();
    });
}

void TFormMain::WatchOpenFile() {
    watch_.reset();
    if (!session_.IsOpen() || session_.Path().empty()) {
        return;
    }
    watch_ =
        std::make_unique<FolderWatch>(WatchedFolder(session_.Path()), window_, kMsgDiskChanged);
}

bool TFormMain::EditLeftInBox() const {
    return (IsWindowEnabled(EditData) && valueBox_.Value() != shownValue_) ||
           (IsWindowEnabled(EditFileName) && Text(EditFileName) != shownName_);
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

BoxEdits TFormMain::PendingEdits(bool value, bool saveName) const {
    BoxEdits edits;
    // Only what the player changed is committed: a value or name shown and
    // left alone stays as read, blanks and all.
    const NodeId k = FocusedNode();
    if (value && k != kNoNode && doc_->Tree().TopLevelCount() != 0 && IsWindowEnabled(EditData) &&
        valueBox_.Value() != shownValue_) {
        edits.valueNode = k;
        edits.value = TakeTyped(TypedField::Value, valueBox_.Value());
    }
    if (saveName && IsWindowEnabled(EditFileName)) {
        if (const std::wstring typed = Text(EditFileName); typed != shownName_) {
            edits.saveName = TakeTyped(TypedField::SaveName, typed);
        }
    }
    return edits;
}

void TFormMain::ShowSaveReport(const BoxEdits& edits, const SaveReport& report) {
    if (edits.value) {
        if (report.value.outcome == CommitResult::Outcome::Refused) {
            ShowValue(ValueShownFor(doc_->Tree(), edits.valueNode));
        } else {
            if (report.value.Changed()) {
                tree.Redraw(edits.valueNode);
            }
            shownValue_ = valueBox_.Value();
        }
    }
    if (edits.saveName) {
        const std::wstring stored = FromCp1252(doc_->SaveName());
        if (Text(EditFileName) != stored) {
            SetWindowTextW(EditFileName, stored.c_str());
        }
        shownName_ = stored;
    }
    for (const SessionLine& line : report.lines) {
        Log(line);
    }
    UpdateTitle();
    if (report.error) {
        ReportError(*report.error);
    }
}

bool TFormMain::SaveToFile() {
    const BoxEdits edits = PendingEdits();
    // The commits' lines show in the log before the first question.
    const SaveReport report =
        SaveWithBoxes(session_, *seam_, edits,
                      [&](const SaveReport& committed) { ShowSaveReport(edits, committed); });
    ShowSaveReport(edits, report);
    return report.written;
}

void TFormMain::btnSaveClick() {
    Handle([&] { SaveToFile(); });
}

void TFormMain::ShowValue(const ValueShown& shown) {
    filling_ = true;
    valueBox_.SetValue(FromCp1252(shown.bytes));
    EnableWindow(EditData, shown.editable ? TRUE : FALSE);
    filling_ = false;
    shownValue_ = valueBox_.Value();
}

void TFormMain::treeChange() {
    Handle([&] {
        if (doc_->Tree().TopLevelCount() == 0) {
            return;
        }
        const NodeId k = tree.Selected();
        if (k == kNoNode) {
            return;
        }
        ShowValue(ValueShownFor(doc_->Tree(), k));
        // Moving to any other entry than the one the task chose clears it.
        if (tasks_.Moved(FocusedNode())) {
            SendMessageW(comboboxTasks, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        }
    });
}

void TFormMain::EditDataExit() {
    Handle([&] {
        const BoxEdits edits = PendingEdits(true, false);
        if (edits.value) {
            ShowSaveReport(edits, CommitBoxes(session_, edits));
        }
    });
}

void TFormMain::EditFileNameExit() {
    Handle([&] {
        const BoxEdits edits = PendingEdits(false, true);
        if (edits.saveName) {
            ShowSaveReport(edits, CommitBoxes(session_, edits));
        }
    });
}

void TFormMain::ComboBoxLevelChange() {
    Handle([&] {
        const int index = static_cast<int>(SendMessageW(ComboBoxLevel, CB_GETCURSEL, 0, 0));
        const CommitResult result = session_.SetLevel(index);
        if (result.Changed()) {
            Log(*result.log);
            UpdateTitle();
        }
    });
}

void TFormMain::WidenDropDown(HWND combo) {
    // The list as wide as its widest item in the window's font, the list's
    // own scroll bar and edges beside it; never narrower than the box.
    HDC dc = GetDC(combo);
    HGDIOBJ old = SelectObject(dc, font_);
    int widest = 1;
    const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        const auto length = static_cast<int>(SendMessageW(combo, CB_GETLBTEXTLEN, i, 0));
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), length, &size);
        widest = std::max(widest, static_cast<int>(size.cx));
    }
    SelectObject(dc, old);
    ReleaseDC(combo, dc);
    widest += SystemMetricForDpi(SM_CXVSCROLL, dpi_) + MulDiv(8, static_cast<int>(dpi_), 96);
    SendMessageW(combo, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(widest), 0);
}

void TFormMain::ComboBoxLevelDropDown() {
    Handle([&] { WidenDropDown(ComboBoxLevel); });
}

void TFormMain::comboboxTasksDropDown() {
    Handle([&] { WidenDropDown(comboboxTasks); });
}

void TFormMain::comboboxTasksChange() {
    Handle([&] {
        const int index = static_cast<int>(SendMessageW(comboboxTasks, CB_GETCURSEL, 0, 0));
        const TaskJump jump = tasks_.Choose(session_, index);
        if (jump.log) {
            Log(*jump.log);
        }
        if (!jump.shown) {
            SendMessageW(comboboxTasks, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
            return;
        }
        JumpTo(jump.node);
    });
}

void TFormMain::JumpTo(NodeId k) {
    tree.Select(k);
}

void TFormMain::CreateFindBox() {
    HINSTANCE self = GetModuleHandleW(nullptr);
    // Hidden, and in tab order after the tree, as if made with it.
    HWND after = tree.Handle();
    auto child = [&](DWORD exStyle, const wchar_t* kind, const wchar_t* text, DWORD style, int id) {
        HWND made =
            CreateWindowExW(exStyle, kind, text, WS_CHILD | style, 0, 0, 10, 10, window_,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), self, nullptr);
        SetWindowPos(made, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        after = made;
        return made;
    };
    findBox_ = child(WS_EX_CLIENTEDGE, L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP, kIdFindBox);
    findValues_ = child(0, L"BUTTON", L"&Values too", BS_AUTOCHECKBOX | WS_TABSTOP, kIdFindValues);
    findNote_ = child(0, L"STATIC", L"", SS_LEFT | SS_CENTERIMAGE, kIdFindNote);
    SetWindowSubclass(findBox_, FindBoxProc, 0, reinterpret_cast<DWORD_PTR>(this));
}

void TFormMain::FindOpen() {
    if (findBox_ == nullptr) {
        CreateFindBox();
    }
    if (!findShown_) {
        findShown_ = true;
        for (HWND find : {findBox_, findValues_, findNote_}) {
            ShowWindow(find, SW_SHOW);
        }
        LayOut();
    }
    SetFocus(findBox_);
    SendMessageW(findBox_, EM_SETSEL, 0, -1);
}

void TFormMain::FindClose() {
    if (!findShown_) {
        return;
    }
    findShown_ = false;
    for (HWND find : {findBox_, findValues_, findNote_}) {
        ShowWindow(find, SW_HIDE);
    }
    LayOut();
    SetFocus(tree.Handle());
}

void TFormMain::FindNext(bool forward) {
    Handle([&] { RunFind(forward ? FindDirection::Forward : FindDirection::Backward, true); });
}

void TFormMain::RunFind(FindDirection direction, bool again) {
    const std::wstring text = findBox_ != nullptr ? Text(findBox_) : std::wstring();
    FindRequest request;
    request.text = std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size());
    request.values =
        findValues_ != nullptr && SendMessageW(findValues_, BM_GETCHECK, 0, 0) == BST_CHECKED;
    request.direction = direction;
    request.again = again;
    request.boxShown = findShown_;
    const FindAnswer answer = AnswerFind(doc_->Tree(), FocusedNode(), request);
    if (answer.ignored) {
        return;
    }
    if (answer.openBox) {
        FindOpen();
    }
    SetWindowTextW(findNote_, answer.notFound ? Widen(kNotFoundNote).c_str() : L"");
    if (answer.found != kNoNode) {
        JumpTo(answer.found);
    }
}

void TFormMain::Undo() {
    Handle([&] {
        if (const std::optional<StepResult> step = session_.Undo()) {
            ShowStep(*step);
        }
    });
}

void TFormMain::Redo() {
    Handle([&] {
        if (const std::optional<StepResult> step = session_.Redo()) {
            ShowStep(*step);
        }
    });
}

void TFormMain::ShowStep(const StepResult& step) {
    if (step.value) {
        tree.Redraw(step.node);
        JumpTo(step.node);
        ShowValue(*step.value); // the value now stored
    }
    if (step.level) {
        SendMessageW(ComboBoxLevel, CB_SETCURSEL, static_cast<WPARAM>(*step.level), 0);
    }
    if (step.saveName) {
        SetWindowTextW(EditFileName, FromCp1252(*step.saveName).c_str());
        shownName_ = Text(EditFileName);
    }
    Log(step.log);
    UpdateTitle();
}

void TFormMain::MemoLogURLClick(const std::wstring& text) {
    Handle([&] {
        if (const std::optional<std::string> address = LinkAddress(Narrow(text))) {
            seam_->OpenUrl(*address);
        }
    });
}

void TFormMain::OpenDropped(HDROP drop) {
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    std::vector<std::filesystem::path> files;
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring name(length + 1, L'\0');
        DragQueryFileW(drop, i, name.data(), length + 1);
        name.resize(length);
        files.emplace_back(name);
    }
    DragFinish(drop);
    if (files.empty()) {
        return;
    }
    // A drop replaces the open save as Open does, so it asks the same question.
    if (session_.IsOpen() && !SettleUnsavedChanges(kBeforeOpeningAnother)) {
        return;
    }
    OpenFile(files.front());
    if (files.size() > 1) {
        Log(L"Dropped " + std::to_wstring(files.size()) +
            L" files: opened only the first, ignored the other " +
            std::to_wstring(files.size() - 1));
    }
}

bool TFormMain::PreTranslate(MSG& message) {
    if (message.hwnd != window_ && !IsChild(window_, message.hwnd)) {
        return false;
    }
    if (message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN) {
        const bool control = KeyDown(VK_CONTROL);
        const bool shift = KeyDown(VK_SHIFT);
        const HWND focus = GetFocus();
        // A focused box takes its own undo keys first.
        const bool inBox = focus == EditData || focus == EditFileName || focus == findBox_;
        const auto key = static_cast<int>(message.wParam);
        if (control && key == 'O') {
            btnOpenClick();
            return true;
        }
        if (control && key == 'S') {
            btnSaveClick();
            return true;
        }
        if (control && key == 'F') {
            FindOpen();
            return true;
        }
        if (control && !inBox && key == 'Z') {
            shift ? Redo() : Undo();
            return true;
        }
        if (control && !inBox && key == 'Y') {
            Redo();
            return true;
        }
        if (key == VK_F3) {
            FindNext(!shift);
            return true;
        }
        if (focus == findBox_ && key == VK_RETURN) {
            FindNext(!shift);
            return true;
        }
        // Escape closes the find box from its check box too, as in the Qt
        // window: a click on "Values too" moves the focus there.
        if (findShown_ && (focus == findBox_ || focus == findValues_) && key == VK_ESCAPE) {
            FindClose();
            return true;
        }
    }
    return IsDialogMessageW(window_, &message) != FALSE;
}

bool TFormMain::Command(int id, int code) {
    if (filling_) {
        return true;
    }
    switch (id) {
    case kIdOpen:
        if (code == BN_CLICKED) {
            btnOpenClick();
        }
        return true;
    case kIdSave:
        if (code == BN_CLICKED) {
            btnSaveClick();
        }
        return true;
    case kIdEditData:
    case kIdEditFileName:
        // Only the focus moving to another control of this window counts as
        // leaving the box; another program taking it does not.
        if (code == EN_KILLFOCUS && GetFocus() != nullptr && IsChild(window_, GetFocus())) {
            id == kIdEditData ? EditDataExit() : EditFileNameExit();
        }
        return true;
    case kIdComboBoxLevel:
    case kIdComboBoxTasks: {
        HWND combo = id == kIdComboBoxLevel ? ComboBoxLevel : comboboxTasks;
        // A choice is made when the open list is left with one, or when
        // the keys change the closed box; moving through the open list is none.
        const bool chosen =
            code == CBN_SELENDOK ||
            (code == CBN_SELCHANGE && SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) == FALSE);
        if (chosen) {
            id == kIdComboBoxLevel ? ComboBoxLevelChange() : comboboxTasksChange();
        } else if (code == CBN_DROPDOWN) {
            id == kIdComboBoxLevel ? ComboBoxLevelDropDown() : comboboxTasksDropDown();
        }
        return true;
    }
    case kIdFindBox:
        if (code == EN_CHANGE) {
            Handle([&] { RunFind(FindDirection::Forward, false); });
        }
        return true;
    case kIdFindValues:
        if (code == BN_CLICKED) {
            Handle([&] { RunFind(FindDirection::Forward, false); });
        }
        return true;
    default:
        return false;
    }
}

LRESULT TFormMain::Message(HWND window, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case WM_COMMAND:
        if (l != 0 && Command(LOWORD(w), HIWORD(w))) {
            return 0;
        }
        break;
    case WM_NOTIFY: {
        LRESULT result = 0;
        const auto* header = reinterpret_cast<const NMHDR*>(l);
        if (tree.OnNotify(header, result) || MemoLog.OnNotify(header, result)) {
            return result;
        }
        break;
    }
    case WM_MEASUREITEM: {
        auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
        if (tree.OnMeasureItem(measure)) {
            return TRUE;
        }
        if (measure->CtlType == ODT_COMBOBOX) {
            measure->itemHeight = static_cast<UINT>(MulDiv(16, static_cast<int>(dpi_), 96));
            return TRUE;
        }
        break;
    }
    case WM_DRAWITEM: {
        const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
        if (tree.OnDrawItem(draw)) {
            return TRUE;
        }
        if (draw->hwndItem == comboboxTasks) {
            // A task whose entry the open save lacks is shown greyed.
            const int item = static_cast<int>(draw->itemID);
            const bool selected = (draw->itemState & ODS_SELECTED) != 0;
            const bool inSave = item < 0 || tasks_.InSave(session_, static_cast<std::size_t>(item));
            const bool enabled = (draw->itemState & ODS_DISABLED) == 0 && inSave;
            FillRect(draw->hDC, &draw->rcItem,
                     GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
            if (item >= 0) {
                const auto length =
                    static_cast<int>(SendMessageW(comboboxTasks, CB_GETLBTEXTLEN, item, 0));
                std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
                SendMessageW(comboboxTasks, CB_GETLBTEXT, item,
                             reinterpret_cast<LPARAM>(text.data()));
                SetBkMode(draw->hDC, TRANSPARENT);
                SetTextColor(draw->hDC, GetSysColor(!enabled   ? COLOR_GRAYTEXT
                                                    : selected ? COLOR_HIGHLIGHTTEXT
                                                               : COLOR_WINDOWTEXT));
                RECT at = draw->rcItem;
                at.left += MulDiv(2, static_cast<int>(dpi_), 96);
                DrawTextW(draw->hDC, text.c_str(), length, &at,
                          DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
            }
            if ((draw->itemState & ODS_FOCUS) != 0) {
                DrawFocusRect(draw->hDC, &draw->rcItem);
            }
            return TRUE;
        }
        break;
    }
    case WM_CONTEXTMENU:
        if (reinterpret_cast<HWND>(w) == MemoLog.Handle()) {
            MemoLog.ShowMenu(POINT{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))});
            return 0;
        }
        break;
    case WM_DROPFILES:
        OpenDropped(reinterpret_cast<HDROP>(w));
        return 0;
    case kMsgDiskChanged:
        // Writes come in bursts (a temporary file, its rename): one look at the end.
        SetTimer(window, kTimerDiskSettle, static_cast<UINT>(kDiskSettle.count()), nullptr);
        return 0;
    case WM_TIMER:
        if (w == kTimerDiskSettle) {
            KillTimer(window, kTimerDiskSettle);
            fileWatcherChange();
            return 0;
        }
        break;
    case WM_SIZE:
        // A window's first showing sends one more at the size it has: its
        // controls are in place already, and placing them again costs a
        // second layout of each.
        if (LOWORD(l) != laidOut_.cx || HIWORD(l) != laidOut_.cy) {
            LayOut();
        }
        return 0;
    case WM_GETMINMAXINFO: {
        auto* limits = reinterpret_cast<MINMAXINFO*>(l);
        limits->ptMinTrackSize.x = MulDiv(kDesignMinWidth, static_cast<int>(dpi_), 96);
        limits->ptMinTrackSize.y = MulDiv(kDesignMinHeight, static_cast<int>(dpi_), 96);
        return 0;
    }
    case WM_DPICHANGED: {
        ApplyDpi(HIWORD(w));
        const auto* suggested = reinterpret_cast<const RECT*>(l);
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_CLOSE:
        if (FormClose()) {
            DestroyWindow(window);
        }
        return 0;
    case WM_DESTROY:
        // The program's one window: its loop ends with it.
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, w, l);
}

LRESULT CALLBACK TFormMain::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
        auto* form = static_cast<TFormMain*>(create->lpCreateParams);
        form->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TFormMain*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (form == nullptr) {
        return DefWindowProcW(window, message, w, l);
    }
    return form->Message(window, message, w, l);
}

LRESULT CALLBACK TFormMain::PanelProc(HWND panel, UINT message, WPARAM w, LPARAM l) {
    // The panel only holds the controls; what they tell goes to the window.
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_CONTEXTMENU:
        if (HWND parent = GetParent(panel)) {
            return SendMessageW(parent, message, w, l);
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(panel, message, w, l);
}

LRESULT CALLBACK TFormMain::ButtonProc(HWND button, UINT message, WPARAM w, LPARAM l, UINT_PTR,
                                       DWORD_PTR) {
    // A click leaves the focus where it was, as the Qt window's buttons do.
    if (message == WM_SETFOCUS && w != 0 && IsWindow(reinterpret_cast<HWND>(w))) {
        SetFocus(reinterpret_cast<HWND>(w));
        return 0;
    }
    return DefSubclassProc(button, message, w, l);
}

LRESULT CALLBACK TFormMain::FindBoxProc(HWND box, UINT message, WPARAM w, LPARAM l, UINT_PTR,
                                        DWORD_PTR) {
    // Enter and Escape are the find box's own keys, not the dialog manager's.
    if (message == WM_GETDLGCODE) {
        return DefSubclassProc(box, message, w, l) | DLGC_WANTALLKEYS;
    }
    if (message == WM_CHAR && (w == L'\r' || w == 27)) {
        return 0;
    }
    return DefSubclassProc(box, message, w, l);
}

} // namespace velmoria::win32
