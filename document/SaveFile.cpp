#include "document/SaveFile.h"

#include "document/UserErrors.h"

#include <QFileDevice>

namespace velmoria {

std::uint32_t ReadStreamWord(QIODevice& stream) {
    unsigned char bytes[4];
    if (stream.read(reinterpret_cast<char*>(bytes), 4) != 4) {
        const auto* file = qobject_cast<const QFileDevice*>(&stream);
        throw FileError("read", file ? file->fileName() : QStringLiteral("memory"), stream);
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

} // namespace velmoria
