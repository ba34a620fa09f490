#pragma once
// Synthetic saves for the benchmarks: a valid prefix, seven header lines and
// a chosen number of entry lines, a table line every 200 lines, CR LF breaks.
// About 30 bytes per entry, so a million entries make about 30 MB.

#include <cstddef>
#include <map>
#include <string>

namespace velmoria::bench {

inline constexpr std::size_t kTableEvery = 200;

// The whole file. Entry line i is "Table|saved.Global" when i is a multiple
// of kTableEvery, else "saved.Global.var<i, 7 digits>|<4 digits>".
std::string SyntheticSaveBytes(std::size_t entries);

// Writes SyntheticSaveBytes(entries) to path; throws std::runtime_error.
void WriteSyntheticSave(const std::string& path, std::size_t entries);

// A folder holding one synthetic save per size, each written on its first
// request. A folder made here is removed with everything in it; a folder
// given by the caller is kept.
class SyntheticSaveFolder {
public:
    // Makes a fresh folder under the system's temporary folder.
    SyntheticSaveFolder();
    explicit SyntheticSaveFolder(std::string dir);
    ~SyntheticSaveFolder();
    SyntheticSaveFolder(const SyntheticSaveFolder&) = delete;
    SyntheticSaveFolder& operator=(const SyntheticSaveFolder&) = delete;

    const std::string& Dir() const { return dir_; }
    // The save with that many entries, written now if it is not there yet.
    const std::string& SavePath(std::size_t entries);
    // A path in the folder for files a benchmark writes itself.
    std::string ScratchPath(const std::string& name) const;

private:
    std::string dir_;
    bool owned_ = false;
    std::map<std::size_t, std::string> saves_;
};

// The folder every benchmark of the process shares: the one named by the
// environment variable VELMORIA_BENCH_DIR (kept), else a temporary one.
SyntheticSaveFolder& SharedSyntheticSaves();

} // namespace velmoria::bench
