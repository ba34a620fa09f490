// A stand-in for the tool's command runner behind the real Windows entry
// (cli/WindowsMain.cpp): it hands back what the entry gave it, through the
// C library's streams, whose text mode the entry must have turned off.
//   entry_echo args WORD...   each word's bytes, each followed by "\n"
//   entry_echo copy           standard input to standard output
//   entry_echo read PATH      the bytes of the file the word names

#include "cli/ToolMain.h"
#include "cli/WideText.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

int velmoria::cli::RunVelmoriaSave(int argc, char** argv) {
    const std::string_view what = argc > 1 ? argv[1] : "";
    if (what == "args") {
        for (int i = 2; i < argc; ++i) {
            std::fwrite(argv[i], 1, std::string_view(argv[i]).size(), stdout);
            std::fputc('\n', stdout);
        }
        return 0;
    }
    if (what == "copy") {
        char buffer[7]; // small: a line break falls across two reads
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
            std::fwrite(buffer, 1, n, stdout);
        }
        return 0;
    }
    if (what == "read" && argc == 3) {
        const std::u16string wide = Utf16FromWtf8(argv[2]);
        std::ifstream in(std::filesystem::path(std::wstring(wide.begin(), wide.end())),
                         std::ios::binary);
        if (!in) {
            return 3;
        }
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        return 0;
    }
    return 2;
}
