#include "tests/support/RecordingSeam.h"

namespace velmoria::testing {

QString RecordingSeam::openFileName(const QString& dir) {
    openDirs << dir;
    return openAnswers.isEmpty() ? QString() : openAnswers.takeFirst();
}

bool RecordingSeam::confirmSave() {
    ++confirmCount;
    return confirmAnswer;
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
