#pragma once
// The task settings file: INI text read whole as 8-bit bytes. Written for
// this file's own rules rather than on QSettings, which differs on comments,
// letter case and repeated sections.

#include <memory>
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
    // Views into text_, so reading costs no allocation per line.
    struct Entry {
        bool hasKey = false; // a line without "=" is never found
        std::string_view key;
        std::string_view value;
    };
    struct Section {
        std::string_view name;
        std::vector<Entry> entries;
    };
    // Equality and hash with letter case ignored, as lookups compare.
    struct FoldedHash {
        std::size_t operator()(std::string_view name) const;
    };
    struct FoldedEqual {
        bool operator()(std::string_view a, std::string_view b) const;
    };

    const Section* LastSectionNamed(std::string_view name) const;

    std::shared_ptr<const std::string> text_; // shared: copies keep valid views
    std::vector<Section> sections_;
    // Each name to its last section, so reading all sections stays linear.
    std::unordered_map<std::string_view, std::size_t, FoldedHash, FoldedEqual> lastNamed_;
};

} // namespace velmoria
