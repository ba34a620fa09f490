/*
 * Builds the Qt main window on a fresh temporary folder for each test. MakeFolder points the
 * backup and config variables inside that folder. MakeWindow writes tasks.ini, wires the window to
 * a RecordingSeam and waits until the window is active. DropWindow, also run by the destructor,
 * tears it all down. The helpers read the log, click tree nodes and type text as a user would.
 */
#include "tests/support/WindowFixture.h"

#include "tests/support/Files.h"

#include <QFile>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTreeView>

namespace velmoria::testing {

WindowFixture::~WindowFixture() {
    DropWindow();
}

bool WindowFixture::MakeFolder() {
    dir_ = std::make_unique<QTemporaryDir>();
    if (!dir_->isValid()) {
        return false;
    }
    // Without the reset, the new ScopedEnv would be built first and would save the previous
    // folder's value as the one to put back.
    backupDir_.reset(); // what was set before this fixture, not by it
    backupDir_ = std::make_unique<ScopedEnv>("VELMORIA_BACKUP_DIR", QFile::encodeName(BackupDir()));
    configDir_.reset();
    configDir_ = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", QFile::encodeName(ConfigDir()));
    return true;
}

bool WindowFixture::MakeWindow(std::optional<std::string_view> tasksIni) {
    if (!MakeFolder()) {
        return false;
    }
    const QString ini = dir_->filePath(QStringLiteral("tasks.ini"));
    if (tasksIni && !WriteFile(ini, *tasksIni)) {
        return false;
    }
    seam_ = std::make_unique<RecordingSeam>();
    // The window gets the seam's raw pointer, so DropWindow destroys the window before the seam.
    w_ = std::make_unique<TFormMain>(ini, seam_.get());
    ui_ = std::make_unique<FormControls>(*w_);
    w_->show();
    return QTest::qWaitForWindowActive(w_.get());
}

void WindowFixture::DropWindow() {
    ui_.reset();
    w_.reset();
    seam_.reset();
    // The folder goes before the variables pointing into it are restored.
    dir_.reset();
    backupDir_.reset();
    configDir_.reset();
}

QString WindowFixture::WriteInto(const QString& name, std::string_view bytes) const {
    const QString path = dir_->filePath(name);
    if (!WriteFile(path, bytes)) {
        qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

QString WindowFixture::BackupDir() const {
    return dir_->filePath(QStringLiteral("backups"));
}

QString WindowFixture::ConfigDir() const {
    return dir_->filePath(QStringLiteral("config"));
}

QStringList WindowFixture::LogLines() const {
    return ui_->MemoLog->Lines();
}

bool WindowFixture::LineIsBold(int line) const {
    const QTextBlock b = ui_->MemoLog->document()->findBlockByNumber(line);
    // Only the first fragment's weight is checked; a line that does not exist counts as not bold.
    return b.isValid() && b.begin().fragment().charFormat().fontWeight() == QFont::Bold;
}

void WindowFixture::ClickNode(NodeId k) {
    const QModelIndex index = w_->TreeModel()->IndexOf(k);
    // The parent is expanded so that the row has a visible rectangle to click.
    if (index.parent().isValid()) {
        ui_->tree->expand(index.parent());
    }
    ui_->tree->scrollTo(index);
    const QRect r = ui_->tree->visualRect(index);
    QVERIFY(r.isValid());
    QTest::mouseClick(ui_->tree->viewport(), Qt::LeftButton, {}, r.center());
    QCOMPARE(w_->FocusedNode(), k);
}

void WindowFixture::TypeInto(QWidget* box, const QString& text) {
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void AddBoolRows(const char* column, const char* whenTrue, const char* whenFalse) {
    QTest::addColumn<bool>(column);
    QTest::newRow(whenTrue) << true;
    QTest::newRow(whenFalse) << false;
}

} // namespace velmoria::testing
