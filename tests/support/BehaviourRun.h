#pragma once
// One row of tests/support/Behaviours.h run through a driver: the files
// written, the acts done (another program's writes done here, the same for
// every front end), then what shows held against what the row expects.
// Free of any test framework: each front end's test reports the outcome in
// its own words.

#include "tests/support/BehaviourDriver.h"
#include "tests/support/Behaviours.h"
#include "tests/support/PathFiles.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace velmoria::testing::behaviours {

struct RowOutcome {
    // Why the row did not run on this front end.
    std::optional<std::string> skipped;
    // Where what showed was not what the row expects.
    std::vector<std::string> mismatches;
    // The row's mark for this front end: what it does instead.
    const char* knownDifference = nullptr;

    // What fails the test: a mismatch the row does not expect here, or a
    // mark for a difference that is gone (the mark must then go).
    std::vector<std::string> Failures() const {
        if (knownDifference == nullptr) {
            return mismatches;
        }
        if (mismatches.empty()) {
            return {std::string("marked as differing here (") + knownDifference +
                    "), but it behaved as the row says: take the mark off"};
        }
        return {};
    }
};

inline std::string Substituted(std::string text, const BehaviourDriver& driver) {
    const std::pair<const char*, const char*> names[] = {{"{save}", kSave}, {"{other}", kOther}};
    for (const auto& [key, file] : names) {
        for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key)) {
            text.replace(at, std::string(key).size(), driver.Shown(driver.Folder() / file));
        }
    }
    return text;
}

inline std::string Joined(const std::vector<SeenLine>& lines) {
    std::string out;
    for (const SeenLine& line : lines) {
        out += "\n    " + std::string(line.bold ? "[bold] " : "") + line.text;
    }
    return out;
}

inline std::string Printable(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u == '\n') {
            out += "\\n";
        } else if (u < 0x20 || u >= 0x7f) {
            static const char digits[] = "0123456789abcdef";
            out += std::string("\\x") + digits[u >> 4] + digits[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// What another program does to the file: the same for every front end.
inline bool DoOnDisk(const Act& act, const std::filesystem::path& save) {
    std::error_code error;
    if (act.kind == Act::Kind::DiskRemove) {
        return std::filesystem::remove(save, error);
    }
    if (!act.flag) {
        return WriteFile(save, act.text);
    }
    // As a game writes its save: a new file renamed over the old one.
    std::filesystem::path temporary = save;
    temporary += ".writing";
    if (!WriteFile(temporary, act.text)) {
        return false;
    }
    std::filesystem::rename(temporary, save, error);
    return !error;
}

inline RowOutcome RunRow(BehaviourDriver& driver, const Case& c) {
    RowOutcome out;
    for (const Act& act : c.acts) {
        if (Unsupported why = driver.Supports(act.kind)) {
            out.skipped = why;
            return out;
        }
    }
    for (const Need need : c.needs) {
        if (Unsupported why = driver.Supports(need)) {
            out.skipped = why;
            return out;
        }
    }
    for (const Difference& d : c.differs) {
        if (d.end == driver.End()) {
            out.knownDifference = d.how;
        }
    }
    auto mismatch = [&out](std::string what) { out.mismatches.push_back(std::move(what)); };
    if (!driver.Start(kTasksIni)) {
        mismatch("the front end could not be made: " + driver.Failure());
        return out;
    }
    const std::filesystem::path save = driver.Folder() / kSave;
    std::vector<std::pair<std::string, std::string>> files = c.files;
    if (std::none_of(files.begin(), files.end(), [](const auto& f) { return f.first == kSave; })) {
        files.emplace_back(kSave, edit_cases::Save());
    }
    for (const auto& [name, bytes] : files) {
        if (!WriteFile(driver.Folder() / name, bytes)) {
            mismatch("cannot write " + name);
            return out;
        }
    }
    for (std::size_t i = 0; i < c.acts.size(); ++i) {
        const Act& act = c.acts[i];
        if (act.kind == Act::Kind::DiskWrite || act.kind == Act::Kind::DiskRemove) {
            if (!DoOnDisk(act, save)) {
                mismatch("act " + std::to_string(i) + ": another program's write failed");
                return out;
            }
            continue;
        }
        driver.Do(act);
        if (!driver.Failure().empty()) {
            mismatch("act " + std::to_string(i) + ": " + driver.Failure());
            return out;
        }
    }

    const std::string onDisk = ReadFile(save);
    const std::string expected = c.file ? *c.file : "<missing>";
    if (onDisk != expected) {
        mismatch("the file holds\n    " + Printable(onDisk) + "\n  where the row expects\n    " +
                 Printable(expected));
    }
    const std::vector<Line>& lines = c.log;
    const std::vector<SeenLine> seen = driver.Log();
    bool logSame = seen.size() == lines.size();
    for (std::size_t i = 0; logSame && i < lines.size(); ++i) {
        logSame = edit_cases::LineMatches(Substituted(lines[i].text, driver), seen[i].text) &&
                  seen[i].bold == lines[i].bold;
    }
    if (!logSame) {
        std::vector<SeenLine> wanted;
        for (const Line& line : lines) {
            wanted.push_back({Substituted(line.text, driver), line.bold});
        }
        mismatch("the log shows" + Joined(seen) + "\n  where the row expects" + Joined(wanted));
    }
    auto compare = [&](const char* what, const std::optional<std::string>& wanted,
                       const std::optional<std::string>& shown) {
        if (wanted && shown && *wanted != *shown) {
            mismatch(std::string(what) + " is \"" + *shown + "\" where the row expects \"" +
                     *wanted + "\"");
        }
    };
    // A closed window shows nothing more.
    if (!c.closed) {
        if (driver.MarkedUnsaved() != c.unsaved) {
            mismatch(std::string("the save is ") + (c.unsaved ? "not " : "") +
                     "marked unsaved, where the row expects " + (c.unsaved ? "it" : "it clean"));
        }
        compare("the selected entry", c.selected, driver.SelectedName());
        compare("the Value box's text", c.value, driver.ValueText());
        compare("the find box's note", c.findNote, driver.FindNote());
        compare("the title", c.title ? std::optional(Substituted(*c.title, driver)) : std::nullopt,
                driver.Title());
    }
    if (driver.Closed() != c.closed) {
        mismatch(std::string("the window is ") + (driver.Closed() ? "closed" : "open") +
                 " where the row expects it " + (c.closed ? "closed" : "open"));
    }
    if (c.questions) {
        std::vector<std::string> wanted;
        for (const std::string& q : *c.questions) {
            wanted.push_back(Substituted(q, driver));
        }
        const std::vector<std::string> asked = driver.ChangesQuestions();
        if (asked != wanted) {
            std::string text = "asked";
            for (const std::string& q : asked) {
                text += "\n    " + q;
            }
            text += "\n  where the row expects";
            for (const std::string& q : wanted) {
                text += "\n    " + q;
            }
            mismatch(text);
        }
    }
    for (const std::string& error : driver.Errors()) {
        mismatch("an error box: " + error);
    }
    return out;
}

} // namespace velmoria::testing::behaviours
