#pragma once
// Paths between Qt's strings and the core's std::filesystem::path, through
// the bytes the file system sees, so no name is changed on the way.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <filesystem>
#include <string>

namespace velmoria {

inline std::filesystem::path ToFsPath(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    return std::filesystem::path(
        std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

inline QString FromFsPath(const std::filesystem::path& path) {
    const std::string bytes = path.string();
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

} // namespace velmoria
