#include "document/SaveFile.h"

#include "document/ByteText.h"

namespace velmoria {

std::uint32_t ReadStreamWord(QIODevice& stream) {
    unsigned char bytes[4];
    if (stream.read(reinterpret_cast<char*>(bytes), 4) != 4) {
        throw FileError("Cannot read the file prefix");
    }
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

bool IsValidSaveFile(QIODevice& stream) {
    stream.seek(0);
    if (stream.size() < 8) {
        return false;
    }
    if (ReadStreamWord(stream) != 0) {
        return false;
    }
    return ReadStreamWord(stream) == 0;
}

std::string FileErrorText(std::string_view verb, std::string_view path, std::string_view reason) {
    // The reason ends without its full stop and blanks; the error box adds one.
    std::string_view r = Trim(reason);
    while (!r.empty() && (r.back() == '.' || static_cast<unsigned char>(r.back()) <= 32)) {
        r.remove_suffix(1);
    }
    std::string text = "Cannot ";
    text += verb;
    text += " file \"";
    text += path;
    text += "\". ";
    text += r;
    return text;
}

} // namespace velmoria
