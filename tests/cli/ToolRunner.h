#pragma once
// Running the built velmoria-save and handling the files it reads and writes.

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velmoria::testing {

struct ToolRun {
    int exitCode = -1; // -1 when the tool crashed or hung
    std::string out;
    std::string err;
};

inline ToolRun RunTool(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(tool, args);
    EXPECT_TRUE(p.waitForFinished(30000));
    ToolRun r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

inline ToolRun RunTool(const QStringList& args) {
    return RunTool(QStringLiteral(VELMORIA_SAVE_TOOL), args);
}

inline std::string ReadBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return "<missing>";
    }
    return f.readAll().toStdString();
}

inline void WriteBytes(const QString& path, const std::string& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes.data(), static_cast<qint64>(bytes.size())),
              static_cast<qint64>(bytes.size()));
}

// A save with CR LF breaks: name, level, five header lines, then the entries.
inline std::string SaveText(const std::string& level, const std::vector<std::string>& entries,
                            const std::string& name = "Slot one") {
    std::string bytes(8, '\0');
    bytes += name + "\r\n" + level + "\r\n";
    for (int i = 0; i < 5; ++i) {
        bytes += "header" + std::to_string(i) + "\r\n";
    }
    for (const std::string& e : entries) {
        bytes += e + "\r\n";
    }
    return bytes;
}

} // namespace velmoria::testing
