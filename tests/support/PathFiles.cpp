/*
 * Whole-file read and write with std::filesystem and iostreams only; reading anything but a
 * regular file that opens gives "<missing>".
 */
#include "tests/support/PathFiles.h"

#include <fstream>
#include <iterator>

namespace velmoria::testing {

std::string ReadFile(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return "<missing>";
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return "<missing>";
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // The stream's state after close covers a failed open, write or close alike.
    return static_cast<bool>(out);
}

} // namespace velmoria::testing
