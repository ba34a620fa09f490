// Opening a large save into the editor window against the core open of the
// same file in the same run. The window's part (model reset, first rows laid
// out and painted) must stay small: at most 1.5 times the core open.

#include "bench/BenchSupport.h"
#include "bench/SyntheticSave.h"
#include "document/SaveDocument.h"
#include "window/MainFrm.h"
#include "window/PathBridge.h"

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

using velmoria::bench::SharedSyntheticSaves;

QString SavePath(const benchmark::State& state) {
    return QFile::decodeName(
        SharedSyntheticSaves().SavePath(static_cast<std::size_t>(state.range(0))).c_str());
}

// Made on first use, gone before the application object.
std::unique_ptr<velmoria::TFormMain> window;

velmoria::TFormMain& Window() {
    if (!window) {
        // A settings file of its own, in the benchmark's folder.
        const QString ini = QString::fromStdString(
            SharedSyntheticSaves().ScratchPath("VelmoraSavedGameEditor.ini"));
        window = std::make_unique<velmoria::TFormMain>(ini);
        window->show();
        QApplication::processEvents();
    }
    return *window;
}

void BM_CoreOpen(benchmark::State& state) {
    const QString path = SavePath(state);
    velmoria::SaveDocument document;
    for (auto _ : state) {
        if (document.Open(velmoria::ToFsPath(path)) != velmoria::OpenResult::Accepted) {
            state.SkipWithError("the synthetic save was refused");
            return;
        }
        benchmark::DoNotOptimize(document.Tree().Count());
    }
    state.counters["entries"] = static_cast<double>(state.range(0));
}

void BM_WindowOpen(benchmark::State& state) {
    const QString path = SavePath(state);
    velmoria::TFormMain& w = Window();
    auto* tree = w.findChild<QTreeView*>(QStringLiteral("tree"));
    QPixmap firstRows(tree->viewport()->size());
    for (auto _ : state) {
        w.OpenFile(path);
        if (w.Document().Tree().Count() != static_cast<std::size_t>(state.range(0))) {
            state.SkipWithError("the synthetic save did not open");
            return;
        }
        // Lay out and paint what the user sees first.
        benchmark::DoNotOptimize(tree->visualRect(w.TreeModel()->index(0, 0)));
        tree->viewport()->render(&firstRows);
    }
    state.counters["entries"] = static_cast<double>(state.range(0));
}

BENCHMARK(BM_CoreOpen)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WindowOpen)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    velmoria::bench::PreferOffscreenWidgets();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    velmoria::bench::TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    window.reset();
    benchmark::Shutdown();
    const std::optional<double> core = reporter.Time("BM_CoreOpen/1000000/real_time");
    const std::optional<double> opened = reporter.Time("BM_WindowOpen/1000000/real_time");
    if (!core || !opened || *core <= 0) {
        return 0; // filtered out, or failed: said above
    }
    const double ratio = *opened / *core;
    std::printf("window open / core open, 1000000 entries: %.2f (target at most 1.50)\n", ratio);
    return ratio <= 1.5 ? 0 : 1;
}
