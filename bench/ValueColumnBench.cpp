// The tree's value column against the same window without it, in the same
// run: opening a million entries (model reset, first rows laid out and
// painted) and scrolling to the end painted, each at most 1.1 times the
// window whose value column is hidden; and the column's text for a screenful
// of rows against their names' text, which every paint makes already.

#include "bench/BenchSupport.h"
#include "bench/SyntheticSave.h"
#include "window/MainFrm.h"

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace {

using velmoria::EntryTreeModel;
using velmoria::TFormMain;
using velmoria::bench::SharedSyntheticSaves;

constexpr std::size_t kEntries = 1000000;
// Rows a maximised window shows on a tall screen.
constexpr int kScreenful = 60;

QString SavePath() {
    return QFile::decodeName(SharedSyntheticSaves().SavePath(kEntries).c_str());
}

// Made on first use, gone before the application object: [0] without the
// value column, [1] as the editor shows it.
std::unique_ptr<TFormMain> windows[2];

TFormMain& Window(bool values) {
    // One window, one save in memory at a time: the second million entries
    // beside the first would make whichever runs second the slower.
    windows[values ? 0 : 1].reset();
    std::unique_ptr<TFormMain>& window = windows[values ? 1 : 0];
    if (!window) {
        const QString ini = QString::fromStdString(
            SharedSyntheticSaves().ScratchPath(values ? "values.ini" : "no-values.ini"));
        window = std::make_unique<TFormMain>(ini);
        if (!values) {
            // The tree as it was before the column: names alone, no header.
            auto* tree = window->findChild<QTreeView*>(QStringLiteral("tree"));
            tree->setColumnHidden(EntryTreeModel::kValueColumn, true);
            tree->setHeaderHidden(true);
        }
        window->show();
        QApplication::processEvents();
    }
    return *window;
}

QTreeView* Tree(TFormMain& w) {
    return w.findChild<QTreeView*>(QStringLiteral("tree"));
}

void Open(benchmark::State& state, bool values) {
    const QString path = SavePath();
    TFormMain& w = Window(values);
    QTreeView* tree = Tree(w);
    QPixmap firstRows(tree->viewport()->size());
    for (auto _ : state) {
        w.OpenFile(path);
        if (w.Document().Tree().Count() != kEntries) {
            state.SkipWithError("the synthetic save did not open");
            return;
        }
        benchmark::DoNotOptimize(tree->visualRect(w.TreeModel()->index(0, 0)));
        tree->viewport()->render(&firstRows);
    }
}

void BM_OpenWithoutValues(benchmark::State& state) {
    Open(state, false);
}
void BM_OpenWithValues(benchmark::State& state) {
    Open(state, true);
}

// The last rows painted, then the first again: each round paints two
// screens of rows never painted just before.
void Scroll(benchmark::State& state, bool values) {
    TFormMain& w = Window(values);
    if (w.Document().Tree().Count() != kEntries) {
        w.OpenFile(SavePath());
    }
    QTreeView* tree = Tree(w);
    QPixmap rows(tree->viewport()->size());
    for (auto _ : state) {
        tree->scrollToBottom();
        tree->viewport()->render(&rows);
        tree->scrollToTop();
        tree->viewport()->render(&rows);
    }
}

void BM_ScrollWithoutValues(benchmark::State& state) {
    Scroll(state, false);
}
void BM_ScrollWithValues(benchmark::State& state) {
    Scroll(state, true);
}

// A screenful of rows' text at the end of the save, as a paint asks the
// model for it: column 0 (names) or column 1 (values).
void Texts(benchmark::State& state, int column) {
    TFormMain& w = Window(true);
    if (w.Document().Tree().Count() != kEntries) {
        w.OpenFile(SavePath());
    }
    EntryTreeModel* model = w.TreeModel();
    const int last = model->rowCount() - 1;
    for (auto _ : state) {
        qsizetype characters = 0;
        for (int row = last - kScreenful + 1; row <= last; ++row) {
            characters += model->index(row, column).data().toString().size();
        }
        benchmark::DoNotOptimize(characters);
    }
}

void BM_ScreenfulOfNames(benchmark::State& state) {
    Texts(state, EntryTreeModel::kNameColumn);
}
void BM_ScreenfulOfValues(benchmark::State& state) {
    Texts(state, EntryTreeModel::kValueColumn);
}

BENCHMARK(BM_OpenWithoutValues)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenWithValues)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScrollWithoutValues)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScrollWithValues)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScreenfulOfNames)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ScreenfulOfValues)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    velmoria::bench::PreferOffscreenWidgets();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    velmoria::bench::TimeReporter reporter(velmoria::bench::TimeReporter::Key::FunctionName);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    windows[0].reset();
    windows[1].reset();
    benchmark::Shutdown();
    bool met = true;
    auto ratio = [&](const char* what, const char* measured, const char* baseline, double target) {
        const std::optional<double> m = reporter.Time(measured);
        const std::optional<double> b = reporter.Time(baseline);
        if (!m || !b || *b <= 0) {
            return; // filtered out, or failed: said above
        }
        std::printf("%s: %.2f (target at most %.2f)\n", what, *m / *b, target);
        met = met && *m / *b <= target;
    };
    ratio("open with the value column / without, 1000000 entries", "BM_OpenWithValues",
          "BM_OpenWithoutValues", 1.1);
    ratio("scroll to the end and back with the value column / without", "BM_ScrollWithValues",
          "BM_ScrollWithoutValues", 1.1);
    ratio("a screenful of values' text / of names' text", "BM_ScreenfulOfValues",
          "BM_ScreenfulOfNames", 2.0);
    if (const std::optional<double> t = reporter.Time("BM_ScreenfulOfValues")) {
        std::printf("a screenful (%d rows) of values' text: %.1f us\n", kScreenful, *t);
    }
    return met ? 0 : 1;
}
