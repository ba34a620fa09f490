#pragma once
// The window's dialogs for tests: every question is answered from the
// fields below and everything shown is recorded, so nothing waits for a user.

#include "window/UiSeam.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <utility>
#include <vector>

namespace velmoria::testing {

class RecordingSeam : public UiSeam {
public:
    QStringList openAnswers; // taken from the front; empty = cancel
    bool confirmAnswer = true;
    int confirmCount = 0;
    QStringList openDirs;
    std::vector<std::pair<QString, QString>> errors; // title, text
    QStringList messages;
    QStringList shown; // the text of every error and message, in order
    std::vector<QUrl> urls;

    QString openFileName(const QString& dir) override;
    bool confirmSave() override;
    void showError(const QString& title, const QString& text) override;
    void showMessage(const QString& text) override;
    void openUrl(const QUrl& url) override;
};

} // namespace velmoria::testing
