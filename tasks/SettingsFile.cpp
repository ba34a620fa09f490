#include "tasks/SettingsFile.h"

#include "document/ByteText.h"
#include "document/LineCutter.h"

namespace velmoria {
namespace {

std::string Folded(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        c = static_cast<char>(UpperCp1252(static_cast<unsigned char>(c)));
    }
    return folded;
}

} // namespace

SettingsFile SettingsFile::Parse(std::string_view bytes) {
    SettingsFile file;
    ForEachLine(bytes, [&file](std::string_view raw) {
        const std::string_view line = Trim(raw);
        if (line.empty() || line.front() == ';') {
            return;
        }
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            file.sections_.push_back(
                Section{std::string(Trim(line.substr(1, line.size() - 2))), {}});
            return;
        }
        if (file.sections_.empty()) {
            return;
        }
        Entry entry;
        if (const std::size_t equals = line.find('='); equals != std::string_view::npos) {
            entry.hasKey = true;
            entry.key = Trim(line.substr(0, equals));
            entry.value = Trim(line.substr(equals + 1));
        }
        file.sections_.back().entries.push_back(std::move(entry));
    });
    for (std::size_t i = 0; i < file.sections_.size(); ++i) {
        file.lastNamed_[Folded(file.sections_[i].name)] = i;
    }
    return file;
}

std::vector<std::string> SettingsFile::Sections() const {
    std::vector<std::string> names;
    names.reserve(sections_.size());
    for (const Section& section : sections_) {
        names.push_back(section.name);
    }
    return names;
}

const SettingsFile::Section* SettingsFile::LastSectionNamed(std::string_view name) const {
    const auto found = lastNamed_.find(Folded(name));
    return found == lastNamed_.end() ? nullptr : &sections_[found->second];
}

std::string SettingsFile::Value(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
    if (const Section* found = LastSectionNamed(section)) {
        for (auto it = found->entries.rbegin(); it != found->entries.rend(); ++it) {
            if (it->hasKey && EqualsIgnoreCase(it->key, key)) {
                return it->value;
            }
        }
    }
    return std::string(fallback);
}

} // namespace velmoria
