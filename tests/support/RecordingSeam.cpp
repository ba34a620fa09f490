#include "tests/support/RecordingSeam.h"

namespace velmoria::testing {

QString RecordingSeam::openFileName(const QString& dir, const QList<QUrl>& places) {
    openDirs << dir;
    openPlaces.push_back(places);
    return openAnswers.isEmpty() ? QString() : openAnswers.takeFirst();
}

bool RecordingSeam::confirmSave() {
    ++confirmCount;
    return confirmAnswer;
}

SaveChangesAnswer RecordingSeam::askSaveChanges(const QString& question) {
    changesQuestions << question;
    return changesAnswer;
}

bool RecordingSeam::confirmLosingBytes(const QString& question) {
    losingBytesQuestions << question;
    return losingBytesAnswer;
}

bool RecordingSeam::confirmOverwrite(const QString& text) {
    overwriteQuestions << text;
    if (whileAskingOverwrite) {
        whileAskingOverwrite(static_cast<int>(overwriteQuestions.size()));
    }
    return overwriteAnswer;
}

bool RecordingSeam::confirmWhileGameRuns(const QString& question) {
    gameRunsQuestions << question;
    return gameRunsAnswer;
}

void RecordingSeam::showError(const QString& title, const QString& text) {
    errors.emplace_back(title, text);
    shown << text;
}

void RecordingSeam::showMessage(const QString& text) {
    messages << text;
    shown << text;
}

void RecordingSeam::openUrl(const QUrl& url) {
    urls.push_back(url);
}

} // namespace velmoria::testing
