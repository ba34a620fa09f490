/*
 * Each override copies the question or text into RecordingSeam's Qt-typed lists, then calls the
 * RecordingDialogs method, which records it again in std types and picks the answer. Both sets of
 * lists therefore fill in the same order.
 */
#include "tests/support/RecordingSeam.h"

#include "window/PathBridge.h"

namespace velmoria::testing {

std::filesystem::path RecordingSeam::OpenFileName(const OpenFileQuestion& question) {
    if (!openAnswers.isEmpty()) {
        // Each call moves only one Qt answer to the base queue and pushes it at the back, so Qt
        // answers come after any already in the std::deque.
        RecordingDialogs::openAnswers.push_back(ToFsPath(openAnswers.takeFirst()));
    }
    openDirs << FromFsPath(question.folder);
    QList<QUrl> places;
    for (const std::filesystem::path& place : question.places) {
        // Each side-bar place becomes a local-file QUrl.
        places << QUrl::fromLocalFile(FromFsPath(place));
    }
    openPlaces.push_back(places);
    return RecordingDialogs::OpenFileName(question);
}

SaveChangesAnswer RecordingSeam::AskSaveChanges(const std::string& question) {
    changesQuestions << QString::fromStdString(question);
    return RecordingDialogs::AskSaveChanges(question);
}

bool RecordingSeam::ConfirmLosingBytes(const std::string& question) {
    losingBytesQuestions << QString::fromStdString(question);
    return RecordingDialogs::ConfirmLosingBytes(question);
}

bool RecordingSeam::ConfirmOverwrite(const std::string& question) {
    // Recorded before the base runs whileAskingOverwrite, as the question is
    // open then.
    overwriteQuestions << QString::fromStdString(question);
    return RecordingDialogs::ConfirmOverwrite(question);
}

bool RecordingSeam::ConfirmWhileGameRuns(const std::string& question) {
    gameRunsQuestions << QString::fromStdString(question);
    return RecordingDialogs::ConfirmWhileGameRuns(question);
}

void RecordingSeam::ShowError(const std::string& title, const std::string& text) {
    errors.emplace_back(QString::fromStdString(title), QString::fromStdString(text));
    shown << QString::fromStdString(text);
    RecordingDialogs::ShowError(title, text);
}

void RecordingSeam::ShowMessage(const std::string& text) {
    messages << QString::fromStdString(text);
    shown << QString::fromStdString(text);
    RecordingDialogs::ShowMessage(text);
}

void RecordingSeam::OpenUrl(const std::string& url) {
    // StrictMode turns a malformed URL into an invalid QUrl instead of fixing it up.
    urls.push_back(QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode));
    RecordingDialogs::OpenUrl(url);
}

} // namespace velmoria::testing
