/*
 * Answers the core's questions with modal Qt dialogs parented on window_: the open dialog, Yes/No
 * and Save/Discard/Cancel boxes, error and plain messages, links and the backup list. Each method
 * turns the user's click into the core's type: a path, a bool, a SaveChangesAnswer or a
 * BackupChoice. QuestionBox keeps the save confirmation open until a button is pressed.
 * ProgramTitle builds each box's caption from the executable's file name.
 */
#include "window/UiSeam.h"

#include "window/BackupsDialog.h"
#include "window/PathBridge.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace velmoria {
namespace {

// A Yes/No question that is left only by an answer; Escape answers No.
class QuestionBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    // A close with no button clicked, such as from the window manager, is refused. Escape still
    // leaves, because it clicks the escape button.
    void closeEvent(QCloseEvent* event) override {
        if (clickedButton() == nullptr) {
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }
};

} // namespace

// Returns an empty path when the dialog is cancelled or nothing is selected.
std::filesystem::path DesktopUiSeam::OpenFileName(const OpenFileQuestion& question) {
    // "*" and not "*.*": saves often have no dot in their names.
    QFileDialog dialog(window_, QObject::tr("Open"), FromFsPath(question.folder),
                       QString::fromStdString(question.filterName) + QStringLiteral(" (*)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The native dialog is kept only when there are no places to add.
    if (!question.places.empty()) {
        // The desktop's own dialog has no side bar of ours, and the game's
        // folders deep in Wine prefixes are what a player cannot find.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        QList<QUrl> sidebar = dialog.sidebarUrls();
        for (const std::filesystem::path& folder : question.places) {
            const QUrl place = QUrl::fromLocalFile(FromFsPath(folder));
            // A folder already in the side bar is not added twice.
            if (!sidebar.contains(place)) {
                sidebar << place;
            }
        }
        dialog.setSidebarUrls(sidebar);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return ToFsPath(dialog.selectedFiles().front());
}

// The close button is hidden and closing is refused, so only Yes or No ends the box. Any answer
// other than No confirms.
bool DesktopUiSeam::ConfirmSave() {
    QuestionBox box(QMessageBox::NoIcon, ProgramTitle(),
                    QString::fromUtf8(kConfirmSaveQuestion.data(),
                                      static_cast<qsizetype>(kConfirmSaveQuestion.size())),
                    QMessageBox::Yes | QMessageBox::No, window_);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    box.setWindowFlag(Qt::WindowCloseButtonHint, false);
    box.exec();
    return box.clickedButton() != box.button(QMessageBox::No);
}

// Save is the default. Any click other than Save or Discard, including Escape, answers Cancel.
SaveChangesAnswer DesktopUiSeam::AskSaveChanges(const std::string& question) {
    QMessageBox box(QMessageBox::NoIcon, ProgramTitle(), QString::fromStdString(question),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, window_);
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    box.exec();
    if (box.clickedButton() == box.button(QMessageBox::Save)) {
        return SaveChangesAnswer::Save;
    }
    if (box.clickedButton() == box.button(QMessageBox::Discard)) {
        return SaveChangesAnswer::Discard;
    }
    return SaveChangesAnswer::Cancel;
}

namespace {

// A Yes/No question with No the default and Escape's answer.
bool AskYesNo(QWidget* window, QMessageBox::Icon icon, const QString& question) {
    // Returns true only when Yes was clicked. Escape or the default answers No.
    QMessageBox box(icon, ProgramTitle(), question, QMessageBox::Yes | QMessageBox::No, window);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    box.exec();
    return box.clickedButton() == box.button(QMessageBox::Yes);
}

} // namespace

bool DesktopUiSeam::ConfirmLosingBytes(const std::string& question) {
    return AskYesNo(window_, QMessageBox::NoIcon, QString::fromStdString(question));
}

// Overwriting and saving while the game runs get a warning icon; losing bytes gets none.
bool DesktopUiSeam::ConfirmOverwrite(const std::string& question) {
    return AskYesNo(window_, QMessageBox::Warning, QString::fromStdString(question));
}

bool DesktopUiSeam::ConfirmWhileGameRuns(const std::string& question) {
    return AskYesNo(window_, QMessageBox::Warning, QString::fromStdString(question));
}

// The caller's title is used here, not ProgramTitle.
void DesktopUiSeam::ShowError(const std::string& title, const std::string& text) {
    QMessageBox::critical(window_, QString::fromStdString(title), QString::fromStdString(text),
                          QMessageBox::Ok);
}

// The text goes through MessageBoxText before it is shown.
void DesktopUiSeam::ShowMessage(const std::string& text) {
    const QString shown = QString::fromStdString(MessageBoxText(text));
    QMessageBox box(QMessageBox::NoIcon, ProgramTitle(), shown, QMessageBox::Ok, window_);
    box.exec();
}

void DesktopUiSeam::OpenUrl(const std::string& url) {
    // The address as the log's link rule let it through, already encoded.
    QDesktopServices::openUrl(QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode));
}

// The choice is read after exec, however the dialog was closed.
BackupChoice DesktopUiSeam::ChooseBackup(const BackupListQuestion& question) {
    BackupsDialog dialog(question, window_);
    dialog.exec();
    return dialog.Choice();
}

// The caption is derived from the running executable's file name, not its full path.
QString ProgramTitle() {
    return QString::fromStdString(ApplicationTitle(
        QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString()));
}

} // namespace velmoria
