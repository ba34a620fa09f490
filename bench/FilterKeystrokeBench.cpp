// A keystroke in the Qt window's filter box at ten million entries, typed
// into the real box of the real window (the session's filter, the model's
// rows, the view laid out and its rows painted), against a memmem pass over
// the save's bytes for the same text in the same run: how near to reading
// the bytes once a keystroke gets. The answer must come within 100 ms; the
// ratio to the pass is printed beside it. Clearing the box (the whole tree
// back, the selection kept) is timed too.

#include "bench/BenchSupport.h"
#include "bench/SyntheticSave.h"
#include "window/MainFrm.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPixmap>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

namespace {

using velmoria::TFormMain;
using velmoria::bench::SharedSyntheticSaves;

constexpr std::size_t kEntries = 10000000;
// One entry in a hundred holds the first, every entry but the tables the
// second; typed in another case than the save holds them.
const char* const kTyped[] = {"GLOBAL.VAR00", "global.var"};
const char* const kInFile[] = {"global.var00", "global.var"};
constexpr double kAnswerMs = 100.0;

std::unique_ptr<TFormMain> window;

TFormMain* Window() {
    if (!window) {
        window = std::make_unique<TFormMain>(
            QString::fromStdString(SharedSyntheticSaves().ScratchPath("filter-keystroke.ini")));
        window->show();
        QApplication::processEvents();
        window->OpenFile(QFile::decodeName(SharedSyntheticSaves().SavePath(kEntries).c_str()));
    }
    return window->Document().Tree().Count() == kEntries ? window.get() : nullptr;
}

const std::string& FileBytes() {
    static const std::string bytes = [] {
        std::ifstream in(SharedSyntheticSaves().SavePath(kEntries), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

void BM_MemmemPass(benchmark::State& state) {
    const std::string& bytes = FileBytes();
    const char* needle = kInFile[state.range(0)];
    const std::size_t n = std::strlen(needle);
    for (auto _ : state) {
        std::size_t hits = 0;
        const char* at = bytes.data();
        const char* end = bytes.data() + bytes.size();
        while (const void* hit = memmem(at, static_cast<std::size_t>(end - at), needle, n)) {
            ++hits;
            at = static_cast<const char*>(hit) + n;
        }
        benchmark::DoNotOptimize(hits);
        state.counters["hits"] = static_cast<double>(hits);
    }
}

// The text typed as one more keystroke (the box held all but its last
// character), then the rows shown painted.
void BM_Keystroke(benchmark::State& state) {
    TFormMain* w = Window();
    if (w == nullptr) {
        state.SkipWithError("the synthetic save did not open");
        return;
    }
    auto* box = w->findChild<QLineEdit*>(QStringLiteral("FilterText"));
    auto* tree = w->findChild<QTreeView*>(QStringLiteral("tree"));
    const QString text = QString::fromLatin1(kTyped[state.range(0)]);
    QPixmap rows(tree->viewport()->size());
    for (auto _ : state) {
        state.PauseTiming();
        box->setText(text.chopped(1));
        QApplication::processEvents();
        state.ResumeTiming();
        box->setText(text);
        tree->viewport()->render(&rows);
    }
    state.counters["rows"] = w->TreeModel()->rowCount();
    box->clear();
}

// The box emptied: the whole tree again, the kept entry selected.
void BM_Clear(benchmark::State& state) {
    TFormMain* w = Window();
    if (w == nullptr) {
        state.SkipWithError("the synthetic save did not open");
        return;
    }
    auto* box = w->findChild<QLineEdit*>(QStringLiteral("FilterText"));
    auto* tree = w->findChild<QTreeView*>(QStringLiteral("tree"));
    QPixmap rows(tree->viewport()->size());
    for (auto _ : state) {
        state.PauseTiming();
        box->setText(QString::fromLatin1(kTyped[0]));
        QApplication::processEvents();
        state.ResumeTiming();
        box->clear();
        tree->viewport()->render(&rows);
    }
}

BENCHMARK(BM_MemmemPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Keystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Clear)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    velmoria::bench::PreferOffscreenWidgets();
    QApplication app(argc, argv);
    // Read and opened before the clock starts: the open is the window bench's.
    (void)FileBytes();
    (void)Window();
    velmoria::bench::TimeReporter reporter;
    velmoria::bench::RunBenchmarks(argc, argv, reporter);
    window.reset();
    bool met = true;
    for (const char* arg : {"0", "1"}) {
        const std::optional<double> pass =
            reporter.Time(std::string("BM_MemmemPass/") + arg + "/real_time");
        const std::optional<double> key =
            reporter.Time(std::string("BM_Keystroke/") + arg + "/real_time");
        if (!pass || !key || *pass <= 0) {
            continue; // filtered out, or failed: said above
        }
        const bool answered = *key <= kAnswerMs;
        std::printf("filter keystroke, %zu entries, \"%s\": %.1f ms, %.2f x the memmem pass "
                    "(%.1f ms); target at most %.0f ms: %s\n",
                    kEntries, kTyped[arg[0] - '0'], *key, *key / *pass, *pass, kAnswerMs,
                    answered ? "met" : "missed");
        met = met && answered;
    }
    if (const std::optional<double> clear = reporter.Time("BM_Clear/real_time")) {
        std::printf("filter cleared, %zu entries: %.1f ms\n", kEntries, *clear);
    }
    return met ? 0 : 1;
}
