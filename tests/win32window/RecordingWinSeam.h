#pragma once
// The Windows window's dialogs for tests: every question is answered from
// the fields below and everything asked or shown is recorded, so no test
// waits on a modal box. The Qt window's is tests/support/RecordingSeam.h.

#include "win32window/WinUiSeam.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velmoria::win32::testing {

class RecordingWinSeam : public WinUiSeam {
public:
    std::deque<std::filesystem::path> openAnswers; // taken from the front; none = cancel
    std::vector<std::filesystem::path> openFolders;
    bool confirmAnswer = true;
    int confirmCount = 0;
    std::deque<SaveChangesAnswer> changesAnswers; // none left = Cancel
    std::vector<std::string> changesQuestions;
    bool losingBytesAnswer = true;
    std::vector<std::string> losingBytesQuestions;
    bool overwriteAnswer = false;
    std::vector<std::string> overwriteQuestions;
    bool gameRunsAnswer = false;
    std::vector<std::string> gameRunsQuestions;
    std::vector<std::pair<std::string, std::string>> errors; // title, text
    // Whether the window was on the screen as each error was shown.
    std::vector<bool> errorsOverShownWindow;
    HWND window = nullptr; // the window the boxes are over
    std::vector<std::string> messages;
    std::vector<std::string> urls;

    std::filesystem::path OpenFileName(const std::filesystem::path& folder,
                                       const std::vector<std::filesystem::path>&) override {
        openFolders.push_back(folder);
        if (openAnswers.empty()) {
            return {};
        }
        std::filesystem::path answer = openAnswers.front();
        openAnswers.pop_front();
        return answer;
    }
    bool ConfirmSave() override {
        ++confirmCount;
        return confirmAnswer;
    }
    SaveChangesAnswer AskSaveChanges(const std::string& question) override {
        changesQuestions.push_back(question);
        if (changesAnswers.empty()) {
            return SaveChangesAnswer::Cancel;
        }
        const SaveChangesAnswer answer = changesAnswers.front();
        changesAnswers.pop_front();
        return answer;
    }
    bool ConfirmLosingBytes(const std::string& question) override {
        losingBytesQuestions.push_back(question);
        return losingBytesAnswer;
    }
    bool ConfirmOverwrite(const std::string& question) override {
        overwriteQuestions.push_back(question);
        return overwriteAnswer;
    }
    bool ConfirmWhileGameRuns(const std::string& question) override {
        gameRunsQuestions.push_back(question);
        return gameRunsAnswer;
    }
    void ShowError(const std::string& title, const std::string& text) override {
        errors.emplace_back(title, text);
        errorsOverShownWindow.push_back(window != nullptr && IsWindowVisible(window) != FALSE);
    }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void OpenUrl(const std::string& url) override { urls.push_back(url); }
};

} // namespace velmoria::win32::testing
