/*
 * Parses INI bytes into sections of entries that are views into one shared copy of the text, then
 * indexes each section name, letter case folded, to its last occurrence. Value goes through that
 * index to the last section of a name and scans its entries from the end, so the last matching key
 * wins. FoldedHash folds every byte with UpperCp1252 before mixing it in, so names differing only
 * in letter case hash alike, as FoldedEqual needs.
 */
#include "tasks/SettingsFile.h"

#include "document/ByteText.h"
#include "document/LineCutter.h"

#include <cstdint>

namespace velmoria {
namespace {} // namespace

std::size_t SettingsFile::FoldedHash::operator()(std::string_view name) const {
    // 64-bit FNV-1a over the upper-cased bytes, whose low bits serve where
    // size_t is 32 bits wide.
    std::uint64_t h = 1469598103934665603ull;
    for (const char c : name) {
        // Each byte is folded before it is mixed in, so "Tasks" and "TASKS" give the same hash.
        h = (h ^ UpperCp1252(static_cast<unsigned char>(c))) * 1099511628211ull;
    }
    return static_cast<std::size_t>(h);
}

bool SettingsFile::FoldedEqual::operator()(std::string_view a, std::string_view b) const {
    return EqualsIgnoreCase(a, b);
}

SettingsFile SettingsFile::Parse(std::string_view bytes) {
    SettingsFile file;
    // The copy lives on the heap behind a shared pointer, so its address stays fixed when the
    // SettingsFile is moved or copied. The lines are cut from this copy, not from bytes, so every
    // view stays valid after the caller's buffer is gone.
    file.text_ = std::make_shared<const std::string>(bytes);
    ForEachLine(*file.text_, [&file](std::string_view raw) {
        const std::string_view line = Trim(raw);
        if (line.empty() || line.front() == ';') {
            return;
        }
        // At least two bytes, so a lone "[" is no section, while "[]" starts one with an empty
        // name; the name is trimmed, so "[ Tasks ]" gives "Tasks".
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            file.sections_.push_back(Section{Trim(line.substr(1, line.size() - 2)), {}});
            return;
        }
        // Lines before the first section have nowhere to go.
        if (file.sections_.empty()) {
            return;
        }
        // A line without "=" is still stored, with hasKey false, so Value passes over it.
        Entry entry;
        // Only the first "=" splits, so "a = b=c" gives key "a" and value "b=c".
        if (const std::size_t equals = line.find('='); equals != std::string_view::npos) {
            entry.hasKey = true;
            entry.key = Trim(line.substr(0, equals));
            entry.value = Trim(line.substr(equals + 1));
        }
        file.sections_.back().entries.push_back(std::move(entry));
    });
    for (std::size_t i = 0; i < file.sections_.size(); ++i) {
        // Done in file order, so a later duplicate overwrites: sections "A", "a", "A" at 0, 1, 2
        // leave the folded name mapped to 2.
        file.lastNamed_.insert_or_assign(file.sections_[i].name, i);
    }
    return file;
}

std::vector<std::string> SettingsFile::Sections() const {
    std::vector<std::string> names;
    names.reserve(sections_.size());
    for (const Section& section : sections_) {
        names.emplace_back(section.name);
    }
    return names;
}

const SettingsFile::Section* SettingsFile::LastSectionNamed(std::string_view name) const {
    const auto found = lastNamed_.find(name);
    return found == lastNamed_.end() ? nullptr : &sections_[found->second];
}

std::string SettingsFile::Value(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
    if (const Section* found = LastSectionNamed(section)) {
        // Walked from the end, so the last entry with the key is the one returned.
        for (auto it = found->entries.rbegin(); it != found->entries.rend(); ++it) {
            if (it->hasKey && EqualsIgnoreCase(it->key, key)) {
                return std::string(it->value);
            }
        }
    }
    return std::string(fallback);
}

} // namespace velmoria
