#pragma once
// The bad-input corpus: small files kept in tests/badinput with what opening
// each must give, and the big ones made at test time.

#include "tests/reliability/FaultSupport.h"

#include <fstream>
#include <sstream>

namespace velmoria::reliability {

struct BadInput {
    std::string file;
    bool accepted = false;
    std::size_t entries = 0;
};

inline void PrintTo(const BadInput& b, std::ostream* os) {
    *os << b.file;
}

inline std::string CorpusPath(const std::string& file) {
    return std::string(VELMORIA_BADINPUT_DIR) + "/" + file;
}

inline std::vector<BadInput> LoadCorpus() {
    std::vector<BadInput> corpus;
    std::ifstream in(CorpusPath("expected.txt"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        BadInput b;
        std::string result;
        fields >> b.file >> result >> b.entries;
        b.accepted = result == "accepted";
        corpus.push_back(b);
    }
    return corpus;
}

inline std::string CorpusTestName(const ::testing::TestParamInfo<BadInput>& info) {
    std::string name = info.param.file.substr(0, info.param.file.find('.'));
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
}

inline constexpr std::size_t kBigLine = 64u << 20;

// One 64 MB line and nothing else: a body of one line, refused.
inline std::string BigSingleLine() {
    std::string bytes = testing::Prefix();
    bytes.append(kBigLine, 'x');
    return bytes;
}

// The seven header lines, then one entry whose value is a 64 MB line.
inline std::string BigEntryLine() {
    std::string bytes = testing::SaveBytes(testing::Header("Big one", "bvwc"));
    bytes += "saved.Global.big|";
    bytes.append(kBigLine, '7');
    bytes += "\r\n";
    return bytes;
}

} // namespace velmoria::reliability
