/*
 * Gives the window tests a UiSeam that answers from fields set beforehand and records every
 * question and notice it receives. It also has helpers that build save bytes, list fixture
 * entries, and write or read files in a temporary folder. A test fills openAnswers or the answer
 * flags before clicking, then checks the recorded lists afterwards. SaveBytes output goes to
 * WriteFile, and the path it returns is queued in openAnswers as the next answer.
 */
#pragma once
// Shared pieces of the window tests: a seam that records instead of showing
// dialogs, and small saves written to a temporary folder.

#include "window/UiSeam.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <string>
#include <utility>
#include <vector>

namespace velmoria::testing {

class RecordingSeam : public UiSeam {
public:
    QStringList openAnswers; // taken from the front; empty = cancel
    bool confirmAnswer = true;
    int confirmCount = 0;
    QStringList openDirs;
    std::vector<std::pair<QString, QString>> errors;
    QStringList messages;
    std::vector<QUrl> urls;

    // Records the folder asked for before answering, so a test can check where the dialog would
    // have opened. Several opens in one test get their queued paths in order.
    QString openFileName(const QString& dir) override {
        openDirs << dir;
        return openAnswers.isEmpty() ? QString() : openAnswers.takeFirst();
    }
    // Counts every call and gives the same preset answer each time.
    bool confirmSave() override {
        ++confirmCount;
        return confirmAnswer;
    }
    bool overwriteAnswer = false;
    QStringList overwriteQuestions;
    // Keeps each question's text in order and answers with overwriteAnswer, which is false unless
    // a test sets it.
    bool confirmOverwrite(const QString& text) override {
        overwriteQuestions << text;
        return overwriteAnswer;
    }
    void showError(const QString& title, const QString& text) override {
        errors.emplace_back(title, text);
    }
    void showMessage(const QString& text) override { messages << text; }
    void openUrl(const QUrl& url) override { urls.push_back(url); }
};

inline std::string SaveBytes(const std::string& name, const std::string& level,
                             const std::vector<std::string>& entries,
                             const char* breakBytes = "\n") {
    // Eight zero bytes come first, then the name, the level, the five fixed lines h2 to h6 and the
    // entries, each line ended by breakBytes. For example, SaveBytes("S", "L", {"k|v"}) gives
    // eight NULs followed by S, L, h2 through h6 and k|v, each with a line feed.
    std::string bytes(8, '\0');
    for (const std::string& line : {name, level, std::string("h2"), std::string("h3"),
                                    std::string("h4"), std::string("h5"), std::string("h6")}) {
        bytes += line + breakBytes;
    }
    for (const std::string& line : entries) {
        bytes += line + breakBytes;
    }
    return bytes;
}

// Node numbers in document order are noted beside each line.
inline const std::vector<std::string>& FixtureEntries() {
    // Built once on the first call and returned by reference, so every caller shares one list.
    static const std::vector<std::string> entries = {
        "first.entry|7",            // 0 top level, position 0
        "movie|intro",              // 1 top level, no value
        "Table|saved.Global",       // 2 table, position 2
        "saved.Global.rank|3",      // 3 child 0
        "saved.Global.dartLives|5", // 4 child 1
        "Table|saved.Other",        // 5 table, position 3
        "other.a|1",                // 6 child 0
        "other.b|2",                // 7 child 1
    };
    return entries;
}

inline QString WriteFile(const QTemporaryDir& dir, const QString& name, const std::string& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    // A failed open or a short write stops the whole test run through qFatal, instead of handing
    // back the path of a partial file.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
                                             static_cast<qint64>(bytes.size())) {
        qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

inline std::string ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // A marker text, so a missing file compares unequal to any expected content, including an
        // empty one.
        return "<missing>";
    }
    return f.readAll().toStdString();
}

} // namespace velmoria::testing
