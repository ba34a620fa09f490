// TFormMain's controls made, each in its place with its font, and placed
// again for a new size or DPI with the fonts and pictures made for it:
// the window is made at its size, so nothing is sized or measured twice.

#include "document/LevelTable.h"
#include "session/EditorTexts.h"
#include "win32window/DpiCalls.h"
#include "win32window/FormMainCommon.h"
#include "win32window/Pictures.h"
#include "win32window/Resources.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>
// clang-format on

#include <algorithm>
#include <memory>
#include <utility>

namespace velmoria::win32 {
namespace {

constexpr int kLogHeight = 65;
constexpr int kPanelHeight = 184;
constexpr int kFindHeight = 24;
constexpr int kDropDownHeight = 200;
// "Backups..." at 8 points with a button's margins.
constexpr int kBackupsWidth = 64;

} // namespace

struct TFormMain::Places {
    RECT tree, findBox, findValues, findNote, panel, log;
    // In the panel:
    RECT editDataLabel, editData, editFileNameLabel, editFileName, labelLevel, comboBoxLevel,
        labelTasks, comboboxTasks, btnOpen, btnSave, btnBackups;
};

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
    // Its text is its accessible name, as a button's is.
    btnBackups =
        child(pnlContainer, 0, L"BUTTON", L"Backups...", BS_PUSHBUTTON, kIdBackups, at.btnBackups);
    for (HWND button : {btnOpen, btnSave, btnBackups}) {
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
                         btnBackups, MemoLog.Handle(), findBox_, findValues_, findNote_}) {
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
    // As wide as "Common Tasks" needs, clear of the Backups... button.
    at.labelTasks = rect(s(8), s(133), s(120), label);
    at.comboboxTasks = rect(s(7), s(148), s(241) + dx, s(22) + s(kDropDownHeight));
    at.btnOpen = rect(s(254) + dx, s(133), s(90), s(45));
    at.btnSave = rect(s(350) + dx, s(133), s(90), s(45));
    // Between the level chooser (down to y 127) and the task list (from y
    // 148), its right edge the task list's: a gap the designed controls
    // leave, as the Qt window places its button.
    at.btnBackups =
        rect(at.comboboxTasks.right - s(kBackupsWidth), s(128), s(kBackupsWidth), s(19));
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
    place(btnBackups, at.btnBackups);
}

} // namespace velmoria::win32
