#include "window/UiSeam.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace velmoria {
namespace {

// A Yes/No question that is left only by an answer; Escape answers No.
class QuestionBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void closeEvent(QCloseEvent* event) override {
        if (clickedButton() == nullptr) {
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }
};

} // namespace

QString DesktopUiSeam::openFileName(const QString& dir, const QList<QUrl>& places) {
    // "*" and not "*.*": saves often have no dot in their names.
    QFileDialog dialog(window_, QObject::tr("Open"), dir,
                       QStringLiteral("Velmoria Saved Games (*)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!places.isEmpty()) {
        // The desktop's own dialog has no side bar of ours, and the game's
        // folders deep in Wine prefixes are what a player cannot find.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        QList<QUrl> sidebar = dialog.sidebarUrls();
        for (const QUrl& place : places) {
            if (!sidebar.contains(place)) {
                sidebar << place;
            }
        }
        dialog.setSidebarUrls(sidebar);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return QString();
    }
    return dialog.selectedFiles().front();
}

bool DesktopUiSeam::confirmSave() {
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

SaveChangesAnswer DesktopUiSeam::askSaveChanges(const QString& question) {
    QMessageBox box(QMessageBox::NoIcon, ProgramTitle(), question,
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
    QMessageBox box(icon, ProgramTitle(), question, QMessageBox::Yes | QMessageBox::No, window);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    box.exec();
    return box.clickedButton() == box.button(QMessageBox::Yes);
}

} // namespace

bool DesktopUiSeam::confirmLosingBytes(const QString& question) {
    return AskYesNo(window_, QMessageBox::NoIcon, question);
}

bool DesktopUiSeam::confirmOverwrite(const QString& text) {
    return AskYesNo(window_, QMessageBox::Warning, text);
}

bool DesktopUiSeam::confirmWhileGameRuns(const QString& question) {
    return AskYesNo(window_, QMessageBox::Warning, question);
}

bool DialogSessionSeam::ConfirmLosingBytes(const std::string& question) {
    return dialogs_.confirmLosingBytes(QString::fromStdString(question));
}

bool DialogSessionSeam::ConfirmOverwrite(const std::string& question) {
    return dialogs_.confirmOverwrite(QString::fromStdString(question));
}

bool DialogSessionSeam::ConfirmWhileGameRuns(const std::string& question) {
    return dialogs_.confirmWhileGameRuns(QString::fromStdString(question));
}

void DesktopUiSeam::showError(const QString& title, const QString& text) {
    QMessageBox::critical(window_, title, text, QMessageBox::Ok);
}

void DesktopUiSeam::showMessage(const QString& text) {
    const QString shown = QString::fromStdString(MessageBoxText(text.toStdString()));
    QMessageBox box(QMessageBox::NoIcon, ProgramTitle(), shown, QMessageBox::Ok, window_);
    box.exec();
}

void DesktopUiSeam::openUrl(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

QString ProgramTitle() {
    return QString::fromStdString(ApplicationTitle(
        QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString()));
}

} // namespace velmoria
