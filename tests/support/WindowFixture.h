#pragma once
// One editor window for a QTest case: a fresh folder, the recording seam, the
// window on a settings file in that folder, shown and active, and its
// controls. What a save replaces is backed up inside the folder, never in
// the user's data folder.

#include "tests/support/FormControls.h"
#include "tests/support/RecordingSeam.h"
#include "tests/support/ScopedEnv.h"
#include "window/MainFrm.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <string_view>

namespace velmoria::testing {

class WindowFixture {
protected:
    ~WindowFixture();

    // A fresh folder with VELMORIA_BACKUP_DIR pointed at BackupDir() inside
    // it, and the user's config folder (where the editor remembers the
    // folder opened last) at ConfigDir(). False when the folder could not be made.
    bool MakeFolder();
    // MakeFolder, then the window on the folder's tasks.ini, written with
    // these bytes first unless there are none. False when the folder or the
    // file could not be made or the window did not become active.
    bool MakeWindow(std::optional<std::string_view> tasksIni);
    // The window, the seam and the folder go; backups go back to where they went before.
    void DropWindow();

    // Writes the file into the folder and gives its path.
    QString WriteInto(const QString& name, std::string_view bytes) const;
    QString BackupDir() const;
    QString ConfigDir() const;

    // The log's lines as shown, and whether a line (from 0) is bold.
    QStringList LogLines() const;
    bool LineIsBold(int line) const;
    // Clicks the node's row as the player would, its table opened first;
    // fails the test unless the node is then the focused one.
    void ClickNode(NodeId k);
    // Key presses carrying the text, also for characters no key has here.
    static void TypeInto(QWidget* box, const QString& text);

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<RecordingSeam> seam_;
    std::unique_ptr<TFormMain> w_;
    std::unique_ptr<FormControls> ui_;

private:
    std::unique_ptr<ScopedEnv> backupDir_;
    std::unique_ptr<ScopedEnv> configDir_;
};

// The data of a case that runs once each way: a bool column named column,
// with a row named whenTrue and one named whenFalse.
void AddBoolRows(const char* column, const char* whenTrue, const char* whenFalse);

} // namespace velmoria::testing
