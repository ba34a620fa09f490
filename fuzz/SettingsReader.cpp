// Any bytes as a settings file: reading never crashes, and every lookup
// agrees with a plain model of the file's rules written out step by step.

#include "document/ByteText.h"
#include "fuzz/FuzzCheck.h"
#include "document/LineCutter.h"
#include "tasks/SettingsFile.h"
#include "tasks/TaskList.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace velmoria;
using velmoria::fuzz::Require;

namespace {

// The model: every line kept, lookups scan backwards with case folded.
struct ModelKey {
    // The key as written, trimmed. It is used when a lookup is asked with the file's own spelling.
    std::string name;
    // Fold(name), compared against the folded key of a lookup.
    std::string folded;
    std::string value;
};
struct ModelSection {
    // The trimmed text between the brackets. An empty name is possible, from "[]".
    std::string name;
    std::string folded;
    std::vector<ModelKey> keys;
};

// Upper-cases each byte through UpperCp1252. Two folded strings are then equal when they differ
// only in letter case within that code page.
std::string Fold(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(UpperCp1252(static_cast<unsigned char>(c)));
    }
    return out;
}

// Lines are trimmed, and blank lines or lines starting with ';' are skipped. A key line is split
// at its first '='. A key line before any section header is dropped, and duplicate sections or
// keys are all kept in file order.
std::vector<ModelSection> ModelParse(std::string_view bytes) {
    std::vector<ModelSection> sections;
    for (std::string_view raw : CutLines(bytes)) {
        const std::string_view line = Trim(raw);
        if (line.empty() || line[0] == ';') {
            continue;
        }
        // The size of at least 2 keeps a lone "[" from counting as a header. A line such as
        // "a=[x]" still opens a section, because the bracket test runs before the '=' test.
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            const std::string name(Trim(line.substr(1, line.size() - 2)));
            sections.push_back({name, Fold(name), {}});
        } else if (!sections.empty() && line.find('=') != std::string_view::npos) {
            const std::size_t eq = line.find('=');
            const std::string key(Trim(line.substr(0, eq)));
            sections.back().keys.push_back(
                {key, Fold(key), std::string(Trim(line.substr(eq + 1)))});
        }
    }
    return sections;
}

// Sections are scanned from the end, and only the last one whose folded name matches is searched.
// Within it, the last matching key wins. For example, with "[A] x=1 [a] y=2", looking up A and x
// gives the fallback.
std::string ModelValue(const std::vector<ModelSection>& sections, std::string_view section,
                       std::string_view key, std::string_view fallback) {
    const std::string wantSection = Fold(section);
    const std::string wantKey = Fold(key);
    for (auto s = sections.rbegin(); s != sections.rend(); ++s) {
        if (s->folded != wantSection) {
            continue;
        }
        for (auto k = s->keys.rbegin(); k != s->keys.rend(); ++k) {
            if (k->folded == wantKey) {
                return k->value;
            }
        }
        break; // only the last section of a name counts
    }
    return std::string(fallback);
}

// The fallback is non-empty, so a missing key can be told apart from a key whose value is empty.
constexpr std::string_view kFallback = "\x01"
                                       "fallback";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const SettingsFile file = SettingsFile::Parse(bytes);
    const std::vector<ModelSection> model = ModelParse(bytes);
    const std::vector<std::string> sections = file.Sections();

    Require(sections.size() == model.size(), "section count differs from the rules");
    for (std::size_t i = 0; i < sections.size(); ++i) {
        Require(sections[i] == model[i].name, "section name differs from the rules");
    }

    // Keys the file names, looked up in its sections, as written and
    // upper-cased; plus the two keys the tasks use and one that is absent.
    // Bounded, so a big file still runs fast.
    std::vector<std::string> keys = {"Description", "ItemName", "no such key"};
    // Key names are taken from the last sections backwards, capped at 12 in all, including the
    // three fixed ones.
    for (std::size_t i = model.size(); i-- > 0 && keys.size() < 12;) {
        for (std::size_t j = 0; j < model[i].keys.size() && keys.size() < 12; ++j) {
            keys.push_back(model[i].keys[j].name);
        }
    }
    // The stride is 1 + count / 16. For 40 sections that gives a stride of 3, so sections 0, 3, …,
    // 39 are visited, 14 in all.
    for (std::size_t i = 0; i < model.size(); i += 1 + model.size() / 16) {
        const ModelSection& s = model[i];
        for (const std::string& key : keys) {
            const std::string got = file.Value(s.name, key, kFallback);
            Require(got == ModelValue(model, s.name, key, kFallback),
                    "lookup differs from the rules");
            Require(file.Value(Fold(s.name), Fold(key), kFallback) == got,
                    "lookup depends on letter case");
        }
    }
    Require(file.Value("\x02"
                       "no such section",
                       "Description", "fb") == "fb",
            "a missing section does not give the fallback");

    // There must be one task per section in file order. A missing Description gives
    // kNoDescription, and a missing ItemName gives an empty name.
    const TaskList tasks = TasksFromText(bytes);
    Require(tasks.descriptions.size() == sections.size(), "one task per section");
    Require(tasks.TaskItemNames.size() == sections.size(), "item names not aligned");
    for (std::size_t i = 0; i < sections.size(); ++i) {
        Require(tasks.descriptions[i] ==
                    ModelValue(model, sections[i], "Description", kNoDescription),
                "task description differs from the rules");
        Require(tasks.TaskItemNames[i] == ModelValue(model, sections[i], "ItemName", ""),
                "task item name differs from the rules");
    }

    // Bytes after a NUL are not part of the text.
    if (bytes.find('\0') == std::string_view::npos && size < 4096) {
        // This only runs on NUL-free input under 4096 bytes. The added section after the NUL must
        // not appear, so Parse has to stop at the first NUL.
        std::string tail(bytes);
        tail += '\0';
        tail += "[Extra]\nDescription=after the end\n";
        Require(SettingsFile::Parse(tail).Sections() == sections, "text after a NUL was read");
    }
    return 0;
}
