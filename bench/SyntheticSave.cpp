/*
 * Builds benchmark save files in memory, writes them to disk, and keeps a folder holding one such
 * file per entry count. SavePath writes a size on its first request and caches its path.
 * SharedSyntheticSaves gives every caller in the process the same folder, so each size is written
 * at most once per run.
 */
#include "bench/SyntheticSave.h"

#include "document/LevelTable.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace velmoria::bench {
namespace {

// Writes value as exactly width decimal digits, zero padded and filled from the right, keeping
// only the lowest width digits: 42 with width 7 gives 0000042. width must not exceed the 24-byte
// buffer.
void AppendDigits(std::string& out, std::size_t value, int width) {
    char digits[24];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(digits, static_cast<std::size_t>(width));
}

} // namespace

std::string SyntheticSaveBytes(std::size_t entries) {
    std::string out;
    // An ordinary entry line is 30 bytes: the 16-character prefix, 7 digits, the bar, 4 digits and
    // CR LF.
    out.reserve(256 + entries * 30);
    out.append(8, '\0');
    const std::string level(LevelCodes[0]);
    const std::string_view header[] = {"Synthetic benchmark save - 1:23",
                                       level,
                                       "Profile|bench",
                                       "Version|1.1",
                                       "Seed|0",
                                       "Difficulty|2",
                                       "Playtime|4711"};
    for (std::string_view line : header) {
        out += line;
        out += "\r\n";
    }
    for (std::size_t i = 0; i < entries; ++i) {
        // Entry 0 is a table line too, since 0 is a multiple of kTableEvery.
        if (i % kTableEvery == 0) {
            out += "Table|saved.Global\r\n";
            continue;
        }
        out += "saved.Global.var";
        AppendDigits(out, i, 7);
        out += '|';
        // Entry 3 gives 3 × 7919 = 23757, so its line is saved.Global.var0000003|3757.
        AppendDigits(out, (i * 7919) % 10000, 4);
        out += "\r\n";
    }
    return out;
}

void WriteSyntheticSave(const std::string& path, std::size_t entries) {
    const std::string bytes = SyntheticSaveBytes(entries);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                         &std::fclose);
    if (!file) {
        throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() ||
        std::fclose(file.release()) != 0) {
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    }
}

SyntheticSaveFolder::SyntheticSaveFolder() : owned_(true) {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmoria-bench-XXXXXX");
    // mkdtemp fills in the XXXXXX inside the string's own buffer, so pattern then names the
    // created folder.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder: " +
                                 std::string(std::strerror(errno)));
    }
    dir_ = pattern;
}

SyntheticSaveFolder::SyntheticSaveFolder(std::string dir) : dir_(std::move(dir)) {
    std::filesystem::create_directories(dir_);
}

SyntheticSaveFolder::~SyntheticSaveFolder() {
    if (owned_) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

const std::string& SyntheticSaveFolder::SavePath(std::size_t entries) {
    auto it = saves_.find(entries);
    if (it == saves_.end()) {
        std::string path = ScratchPath("synthetic-" + std::to_string(entries) + ".sav");
        WriteSyntheticSave(path, entries);
        // Nothing is stored when the write throws, so a later request tries again; map nodes never
        // move, so returned references stay valid.
        it = saves_.emplace(entries, std::move(path)).first;
    }
    return it->second;
}

std::string SyntheticSaveFolder::ScratchPath(const std::string& name) const {
    return (std::filesystem::path(dir_) / name).string();
}

SyntheticSaveFolder& SharedSyntheticSaves() {
    // Built once on first call and destroyed at exit, which removes a temporary folder; an empty
    // variable counts as unset.
    static const std::unique_ptr<SyntheticSaveFolder> folder = [] {
        const char* dir = std::getenv("VELMORIA_BENCH_DIR");
        return dir != nullptr && *dir != '\0' ? std::make_unique<SyntheticSaveFolder>(dir)
                                              : std::make_unique<SyntheticSaveFolder>();
    }();
    return *folder;
}

} // namespace velmoria::bench
