#pragma once
// The window's dialogs for tests: every question is answered from the
// fields below and everything shown is recorded, so nothing waits for a user.

#include "window/UiSeam.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <utility>
#include <vector>

namespace velmoria::testing {

class RecordingSeam : public UiSeam {
public:
    QStringList openAnswers; // taken from the front; empty = cancel
    bool confirmAnswer = true;
    int confirmCount = 0;
    QStringList openDirs;
    std::vector<QList<QUrl>> openPlaces;             // the side bar of each Open dialog
    std::vector<std::pair<QString, QString>> errors; // title, text
    QStringList messages;
    QStringList shown; // the text of every error and message, in order
    std::vector<QUrl> urls;
    bool overwriteAnswer = false;   // to "changed by another program ... Overwrite?"
    QStringList overwriteQuestions; // each such question, as asked
    // Run while that question is open, with the number of questions so far:
    // what another program does while the player thinks.
    std::function<void(int)> whileAskingOverwrite;

    QString openFileName(const QString& dir, const QList<QUrl>& places) override;
    bool confirmSave() override;
    SaveChangesAnswer changesAnswer = SaveChangesAnswer::Cancel;
    QStringList changesQuestions;
    SaveChangesAnswer askSaveChanges(const QString& question) override;
    // Saving a file whose text a NUL ends early; yes unless a test says no.
    bool losingBytesAnswer = true;
    QStringList losingBytesQuestions;
    bool confirmLosingBytes(const QString& question) override;
    bool confirmOverwrite(const QString& text) override;
    // To "Velmoria seems to be running ... Save anyway?": No, as the box's default.
    bool gameRunsAnswer = false;
    QStringList gameRunsQuestions;
    bool confirmWhileGameRuns(const QString& question) override;
    void showError(const QString& title, const QString& text) override;
    void showMessage(const QString& text) override;
    void openUrl(const QUrl& url) override;
};

} // namespace velmoria::testing
