/*
 * Builds the backups dialog from a BackupListQuestion. The question's title names the window, and
 * its note sits above a single-selection list with one row per question row. Selecting a row
 * enables Restore. Pressing Restore, or activating a row, records that row's position as a Restore
 * choice and accepts the dialog. Close rejects the dialog and leaves the choice as it was
 * constructed, and the caller reads Choice() once the dialog returns.
 */
#include "window/BackupsDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velmoria {
namespace {

// Core texts are UTF-8, which fromStdString decodes.
QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

} // namespace

BackupsDialog::BackupsDialog(const BackupListQuestion& question, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("BackupsDialog"));
    setWindowTitle(Text(question.title));
    setAccessibleName(Text(question.title));

    LabelBackups = new QLabel(Text(question.note), this);
    LabelBackups->setObjectName(QStringLiteral("LabelBackups"));
    LabelBackups->setWordWrap(true);
    // Its text is a path the player may want to copy.
    LabelBackups->setTextInteractionFlags(Qt::TextSelectableByMouse);

    TreeBackups = new QTreeWidget(this);
    TreeBackups->setObjectName(QStringLiteral("TreeBackups"));
    TreeBackups->setAccessibleName(QStringLiteral("Backups"));
    TreeBackups->setRootIsDecorated(false);
    TreeBackups->setUniformRowHeights(true);
    TreeBackups->setSelectionMode(QAbstractItemView::SingleSelection);
    QStringList headers;
    for (const std::string& header : question.headers) {
        headers << Text(header);
    }
    TreeBackups->setHeaderLabels(headers);
    for (const std::vector<std::string>& row : question.rows) {
        QStringList texts;
        for (const std::string& text : row) {
            texts << Text(text);
        }
        TreeBackups->addTopLevelItem(new QTreeWidgetItem(texts));
    }
    // The columns are sized only after every row is in, so each fits its widest header or cell.
    for (int column = 0; column < TreeBackups->columnCount(); ++column) {
        TreeBackups->resizeColumnToContents(column);
    }
    LabelBackups->setBuddy(TreeBackups);

    auto* buttons = new QDialogButtonBox(this);
    btnRestore = buttons->addButton(QStringLiteral("&Restore"), QDialogButtonBox::AcceptRole);
    btnRestore->setObjectName(QStringLiteral("btnRestore"));
    btnRestore->setAccessibleName(QStringLiteral("Restore"));
    btnRestore->setToolTip(
        QStringLiteral("Write the selected version back over the save; the current file is "
                       "kept as a backup first"));
    // Nothing is restored unless the player picks a version.
    btnRestore->setEnabled(false);
    // With autoDefault off, Restore does not become the default button just because it takes
    // focus.
    btnRestore->setAutoDefault(false);
    btnClose = buttons->addButton(QDialogButtonBox::Close);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAccessibleName(QStringLiteral("Close"));
    connect(btnRestore, &QPushButton::clicked, this, &BackupsDialog::btnRestoreClick);
    // Close records no choice, so Choice() still holds the value it was constructed with.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(TreeBackups, &QTreeWidget::itemSelectionChanged, this,
            &BackupsDialog::TreeBackupsChange);
    // Activating a row (double-click, or the key the platform uses) does the same as pressing
    // Restore, with the same guard against an empty selection.
    connect(TreeBackups, &QTreeWidget::itemActivated, this, &BackupsDialog::btnRestoreClick);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelBackups);
    // A stretch of 1 gives the tree whatever height the dialog gains when it is resized.
    layout->addWidget(TreeBackups, 1);
    layout->addWidget(buttons);
    resize(640, 320);
}

void BackupsDialog::TreeBackupsChange() {
    btnRestore->setEnabled(!TreeBackups->selectedItems().isEmpty());
}

void BackupsDialog::btnRestoreClick() {
    const QList<QTreeWidgetItem*> selected = TreeBackups->selectedItems();
    // With nothing selected, no choice is recorded and the dialog stays open.
    if (selected.isEmpty()) {
        return;
    }
    choice_.action = BackupChoice::Action::Restore;
    // Rows were added in the question's order and the tree is never sorted, so the item's
    // top-level position is its index into question.rows. Every item is top-level, so the position
    // is never -1.
    choice_.row = static_cast<std::size_t>(TreeBackups->indexOfTopLevelItem(selected.front()));
    accept();
}

} // namespace velmoria
