#pragma once
// Running the built velmoria-save.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <string>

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

} // namespace velmoria::testing
