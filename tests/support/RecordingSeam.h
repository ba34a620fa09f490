#pragma once
// The Qt window's dialogs for tests: the shared recorder
// (tests/support/RecordingDialogs.h) answers and records every question;
// this keeps what was asked and shown in Qt's types too, as the window's
// tests read it.

#include "tests/support/RecordingDialogs.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <utility>
#include <vector>

namespace velmoria::testing {

class RecordingSeam : public RecordingDialogs {
public:
    QStringList openAnswers; // taken from the front; empty = cancel
    QStringList openDirs;
    std::vector<QList<QUrl>> openPlaces;             // the side bar of each Open dialog
    std::vector<std::pair<QString, QString>> errors; // title, text
    QStringList messages;
    QStringList shown; // the text of every error and message, in order
    std::vector<QUrl> urls;
    QStringList changesQuestions;
    QStringList losingBytesQuestions;
    QStringList overwriteQuestions; // each such question, as asked
    QStringList gameRunsQuestions;

    std::filesystem::path OpenFileName(const OpenFileQuestion& question) override;
    SaveChangesAnswer AskSaveChanges(const std::string& question) override;
    bool ConfirmLosingBytes(const std::string& question) override;
    bool ConfirmOverwrite(const std::string& question) override;
    bool ConfirmWhileGameRuns(const std::string& question) override;
    void ShowError(const std::string& title, const std::string& text) override;
    void ShowMessage(const std::string& text) override;
    void OpenUrl(const std::string& url) override;
};

} // namespace velmoria::testing
