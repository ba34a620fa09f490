#pragma once
// The editor's dialogs for tests, free of Qt and of the system: every
// question is answered from the fields below and everything asked or shown
// is recorded, so nothing waits for a player. The session's tests use it as
// it is; each window's tests put a thin fake over it (RecordingSeam for the
// Qt window, RecordingWinSeam for the Windows one).

#include "session/EditorDialogs.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velmoria::testing {

class RecordingDialogs : public EditorDialogs {
public:
    // Every question in the order asked: "open", "save", "changes: Q",
    // "losing: Q", "overwrite: Q", "game: Q", "backups".
    std::vector<std::string> asked;

    std::deque<std::filesystem::path> openAnswers; // taken from the front; none = cancel
    std::vector<std::filesystem::path> openFolders;
    std::vector<std::vector<std::filesystem::path>> openPlaces; // each dialog's side bar
    std::vector<std::string> openFilters;
    bool confirmAnswer = true;
    int confirmCount = 0;
    std::function<void()> whileConfirmingSave;    // what happens while the player is asked
    std::deque<SaveChangesAnswer> changesAnswers; // taken from the front, then changesAnswer
    SaveChangesAnswer changesAnswer = SaveChangesAnswer::Cancel;
    std::vector<std::string> changesQuestions;
    // Saving a file whose text a NUL ends early; yes unless a test says no.
    bool losingBytesAnswer = true;
    std::vector<std::string> losingBytesQuestions;
    bool overwriteAnswer = false; // to "changed by another program ... Overwrite?"
    std::vector<std::string> overwriteQuestions;
    // Run while that question is open, with the number of such questions so
    // far: what another program does while the player thinks.
    std::function<void(int)> whileAskingOverwrite;
    // To "Velmoria seems to be running ... Save anyway?": No, as the box's default.
    bool gameRunsAnswer = false;
    std::vector<std::string> gameRunsQuestions;
    std::vector<std::pair<std::string, std::string>> errors; // title, text
    std::vector<std::string> messages;
    std::vector<std::string> shown; // the text of every error and message, in order
    std::vector<std::string> urls;
    // Every backups list shown, and the answers taken from the front (none = Close).
    std::vector<BackupListQuestion> backupLists;
    std::deque<BackupChoice> backupChoices;

    std::filesystem::path OpenFileName(const OpenFileQuestion& question) override {
        asked.push_back("open");
        openFolders.push_back(question.folder);
        openPlaces.push_back(question.places);
        openFilters.push_back(question.filterName);
        if (openAnswers.empty()) {
            return {};
        }
        std::filesystem::path answer = openAnswers.front();
        openAnswers.pop_front();
        return answer;
    }
    bool ConfirmSave() override {
        asked.push_back("save");
        ++confirmCount;
        if (whileConfirmingSave) {
            whileConfirmingSave();
        }
        return confirmAnswer;
    }
    SaveChangesAnswer AskSaveChanges(const std::string& question) override {
        asked.push_back("changes: " + question);
        changesQuestions.push_back(question);
        if (changesAnswers.empty()) {
            return changesAnswer;
        }
        const SaveChangesAnswer answer = changesAnswers.front();
        changesAnswers.pop_front();
        return answer;
    }
    bool ConfirmLosingBytes(const std::string& question) override {
        asked.push_back("losing: " + question);
        losingBytesQuestions.push_back(question);
        return losingBytesAnswer;
    }
    bool ConfirmOverwrite(const std::string& question) override {
        asked.push_back("overwrite: " + question);
        overwriteQuestions.push_back(question);
        if (whileAskingOverwrite) {
            whileAskingOverwrite(static_cast<int>(overwriteQuestions.size()));
        }
        return overwriteAnswer;
    }
    bool ConfirmWhileGameRuns(const std::string& question) override {
        asked.push_back("game: " + question);
        gameRunsQuestions.push_back(question);
        return gameRunsAnswer;
    }
    void ShowError(const std::string& title, const std::string& text) override {
        errors.emplace_back(title, text);
        shown.push_back(text);
    }
    void ShowMessage(const std::string& text) override {
        messages.push_back(text);
        shown.push_back(text);
    }
    void OpenUrl(const std::string& url) override { urls.push_back(url); }
    BackupChoice ChooseBackup(const BackupListQuestion& question) override {
        asked.push_back("backups");
        backupLists.push_back(question);
        if (backupChoices.empty()) {
            return {};
        }
        const BackupChoice choice = backupChoices.front();
        backupChoices.pop_front();
        return choice;
    }
};

} // namespace velmoria::testing
