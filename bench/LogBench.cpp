// Committing a change to a 16 MiB value through the editor window, against
// appending one 200-character line to the log in the same run. The log shows
// only the start of a long value, so the log's part of the commit stays near
// the cost of one short line (target: at most 3 times it); the whole commit
// also reads, checks and stores the value, which is reported beside it.

#include "bench/BenchSupport.h"
#include "window/ActivityLog.h"
#include "window/LogText.h"
#include "window/MainFrm.h"
#include "window/ValueBox.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr std::size_t kValueSize = std::size_t{16} << 20;

std::string LongValue() {
    return std::string(kValueSize, '7');
}

void BM_AppendShortLine(benchmark::State& state) {
    velmoria::ActivityLog log;
    const QString line(200, QLatin1Char('a'));
    for (int i = 0; i < 3; ++i) {
        log.AppendLine(line);
    }
    for (auto _ : state) {
        log.AppendLine(line);
    }
}

// What the log does for a commit of a 16 MiB value: show both values' starts.
void BM_LogLongChange(benchmark::State& state) {
    velmoria::ActivityLog log;
    const std::string from = LongValue();
    const std::string to = from + "8";
    for (int i = 0; i < 3; ++i) {
        log.AppendLine(QString(200, QLatin1Char('a')));
    }
    for (auto _ : state) {
        log.AppendLine({{QStringLiteral("Changed: long.entry from: ")},
                        {velmoria::LogValue(from), true},
                        {QStringLiteral(" to: ")},
                        {velmoria::LogValue(to), true}});
    }
}

// The whole commit: the window takes the box's text, checks it, stores it
// trimmed and logs the change.
void BM_CommitLongValue(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.sav"));
    {
        std::string bytes(8, '\0');
        bytes += "Long\ncabh\nh2\nh3\nh4\nh5\nh6\nfirst|1\nlong.entry|" + LongValue() + "\n";
        if (!velmoria::bench::WriteBytes(QFile::encodeName(path).toStdString(), bytes)) {
            state.SkipWithError("cannot write the save");
            return;
        }
    }
    velmoria::TFormMain w(dir.filePath(QStringLiteral("tasks.ini")));
    w.show();
    w.OpenFile(path);
    auto* tree = w.findChild<QTreeView*>(QStringLiteral("tree"));
    auto* box = w.findChild<velmoria::ValueBox*>(QStringLiteral("EditData"));
    tree->setCurrentIndex(w.TreeModel()->IndexOf(1));
    if (box->Value().size() != static_cast<qsizetype>(kValueSize)) {
        state.SkipWithError("the long value is not shown");
        return;
    }
    const QString base = box->Value();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        box->SetValue(base + (++round % 2 == 0 ? QStringLiteral("8") : QStringLiteral("9")));
        state.ResumeTiming();
        w.EditDataExit();
    }
}

BENCHMARK(BM_AppendShortLine)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LogLongChange)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CommitLongValue)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(8);

} // namespace

int main(int argc, char** argv) {
    velmoria::bench::PreferOffscreenWidgets();
    QApplication app(argc, argv);
    // Every run here reports microseconds.
    velmoria::bench::TimeReporter reporter(velmoria::bench::TimeReporter::Key::FunctionName,
                                           benchmark::ConsoleReporter::OO_Defaults);
    velmoria::bench::RunBenchmarks(argc, argv, reporter);
    const std::optional<double> base = reporter.Time("BM_AppendShortLine");
    if (!base || *base <= 0) {
        return 0; // filtered out, or failed: said above
    }
    int rc = 0;
    if (const std::optional<double> log = reporter.Time("BM_LogLongChange")) {
        const double ratio = *log / *base;
        std::printf("log of a 16 MiB change / 200-character line: %.2f (target at most 3.00)\n",
                    ratio);
        rc = ratio <= 3.0 ? 0 : 1;
    }
    if (const std::optional<double> all = reporter.Time("BM_CommitLongValue")) {
        std::printf("whole commit of a 16 MiB value / 200-character line: %.1f\n", *all / *base);
    }
    return rc;
}
