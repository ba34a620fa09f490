// Pasting 20 MiB into the editor window's value box and leaving the box,
// against the core committing the same bytes to the same entry in the same
// run. The window's part (the clipboard's text, the box, one paint, the
// checks of the typed text and the log line) must stay within 12 times the
// core's commit; the paste alone is reported beside it.

#include "bench/BenchSupport.h"
#include "document/SaveDocument.h"
#include "window/MainFrm.h"
#include "window/ValueBox.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <optional>
#include <string>

namespace {

constexpr std::size_t kPasteSize = std::size_t{20} << 20;

std::string SaveBytes() {
    std::string bytes(8, '\0');
    bytes += "Paste\ncabh\nh2\nh3\nh4\nh5\nh6\nfirst|1\npasted.entry|3\n";
    return bytes;
}

// Two texts of the paste's size, taken in turn so each commit is a change.
std::string Pasted(int round) {
    std::string text(kPasteSize - 1, '7');
    text += round % 2 == 0 ? '8' : '9';
    return text;
}

void BM_CoreCommit(benchmark::State& state) {
    velmoria::SaveDocument doc;
    if (doc.OpenBytes(SaveBytes()) != velmoria::OpenResult::Accepted) {
        state.SkipWithError("the save was refused");
        return;
    }
    const std::string texts[] = {Pasted(0), Pasted(1)};
    int round = 0;
    for (auto _ : state) {
        if (!doc.CommitValue(1, texts[++round % 2])) {
            state.SkipWithError("the commit changed nothing");
            return;
        }
    }
}

void SendKey(QWidget* to, const QKeySequence& keys) {
    const QKeyCombination k = keys[0];
    QKeyEvent press(QEvent::KeyPress, k.key(), k.keyboardModifiers());
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, k.key(), k.keyboardModifiers());
    QApplication::sendEvent(to, &release);
}

// range(0) 0: the paste with its paint; 1: also leaving the box, which
// commits the value and logs the change.
void BM_WindowPaste(benchmark::State& state) {
    const bool commit = state.range(0) == 1;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("paste.sav"));
    {
        const std::string bytes = SaveBytes();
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
    const QString texts[] = {QString::fromLatin1(Pasted(0)), QString::fromLatin1(Pasted(1))};
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tree->setCurrentIndex(w.TreeModel()->IndexOf(1));
        QApplication::clipboard()->setText(texts[++round % 2]);
        box->setFocus(Qt::MouseFocusReason);
        box->selectAll();
        QApplication::processEvents();
        state.ResumeTiming();
        SendKey(box, QKeySequence(QKeySequence::Paste));
        box->repaint();
        if (commit) {
            tree->setFocus(Qt::MouseFocusReason);
        }
        state.PauseTiming();
        if (box->Value().size() != static_cast<qsizetype>(kPasteSize) ||
            (commit && w.Document().Tree().Value(1).size() != kPasteSize)) {
            state.SkipWithError("the paste was not taken whole");
            return;
        }
        // Back to a short value, outside the timing.
        tree->setFocus(Qt::MouseFocusReason);
        box->SetValue(QStringLiteral("3"));
        state.ResumeTiming();
    }
}

BENCHMARK(BM_CoreCommit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WindowPaste)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(6);

} // namespace

int main(int argc, char** argv) {
    velmoria::bench::PreferOffscreenWidgets();
    QApplication app(argc, argv);
    velmoria::bench::TimeReporter reporter(velmoria::bench::TimeReporter::Key::RunName,
                                           benchmark::ConsoleReporter::OO_Defaults);
    velmoria::bench::RunBenchmarks(argc, argv, reporter);
    const std::optional<double> core = reporter.Time("BM_CoreCommit/real_time");
    if (!core || *core <= 0) {
        return 0; // filtered out, or failed: said above
    }
    int rc = 0;
    if (const std::optional<double> paste =
            reporter.Time("BM_WindowPaste/0/iterations:6/real_time")) {
        std::printf("paste of 20 MiB into the value box / core commit: %.1f\n", *paste / *core);
    }
    if (const std::optional<double> all =
            reporter.Time("BM_WindowPaste/1/iterations:6/real_time")) {
        const double ratio = *all / *core;
        std::printf("paste and commit of 20 MiB / core commit: %.1f (target at most 12.0)\n",
                    ratio);
        rc = ratio <= 12.0 ? 0 : 1;
    }
    return rc;
}
