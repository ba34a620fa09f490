#pragma once
// The task settings file: INI text read whole as 8-bit bytes. Written for
// this file's own rules rather than on QSettings, which differs on comments,
// letter case and repeated sections.

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velmoria {

class SettingsFile {
public:
    // Lines are cut like a save body (CR LF, lone CR, lone LF; the first NUL
    // ends the text) and trimmed. ";" starts a comment; "[name]" starts a
    // section, also when the name repeats; lines before the first section
    // are ignored; a key ends at the first "=".
    static SettingsFile Parse(std::string_view bytes);

    // Every section name in file order, duplicates kept.
    std::vector<std::string> Sections() const;

    // Letter case is ignored under the Windows-1252 maps. A repeated section
    // is looked up in its last occurrence only, a repeated key gives its last
    // value; a missing section or key gives fallback, an empty value "".
    std::string Value(std::string_view section, std::string_view key,
                      std::string_view fallback) const;

private:
    struct Entry {
        bool hasKey = false; // a line without "=" is never found
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };

    const Section* LastSectionNamed(std::string_view name) const;

    std::vector<Section> sections_;
    // Each name, upper-cased, to its last section: lookups stay linear in
    // the number of sections.
    std::unordered_map<std::string, std::size_t> lastNamed_;
};

} // namespace velmoria
