// The window on a 1280 x 900 screen scaled by 2 (640 x 450 device-independent
// pixels, less than the design height): it must fit the available area.

#include "tests/support/SaveBuilder.h"
#include "tests/support/WindowFixture.h"

#include <QFrame>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using namespace velmoria;
using namespace velmoria::testing;

// Checks that the window fits a 640 x 450 available area at ratio 2. The fixed panel keeps its
// size, and only the tree gives up height.
class ScreenFitTest : public QObject, protected WindowFixture {
    Q_OBJECT

private slots:
    void cleanup() { DropWindow(); }

    // Fails early if the test screen is not the one the other checks assume.
    void screenIsTheOneConfigured() {
        const QScreen* s = QGuiApplication::primaryScreen();
        QCOMPARE(s->devicePixelRatio(), 2.0);
        QCOMPARE(s->geometry().size(), QSize(640, 450));
    }

    void windowFitsTheAvailableArea() {
        QVERIFY(MakeWindow(std::nullopt));
        TFormMain& w = *w_;
        const QRect area = w.screen()->availableGeometry();
        QVERIFY2(area.contains(w.frameGeometry()),
                 qPrintable(QStringLiteral("frame %1,%2 %3x%4 outside %5x%6")
                                .arg(w.frameGeometry().x())
                                .arg(w.frameGeometry().y())
                                .arg(w.frameGeometry().width())
                                .arg(w.frameGeometry().height())
                                .arg(area.width())
                                .arg(area.height())));
        // Only the height may go below the design size; the width stays at kDesignWidth.
        QVERIFY(w.minimumHeight() < TFormMain::kDesignHeight);
        QCOMPARE(w.minimumWidth(), TFormMain::kDesignWidth); // 640 is wide enough
        QCOMPARE(w.width(), TFormMain::kDesignWidth);
        // The fixed panel and log stay whole; the tree gives up the height.
        auto* panel = w.findChild<QFrame*>(QStringLiteral("pnlContainer"));
        auto* save = w.findChild<QToolButton*>(QStringLiteral("btnSave"));
        auto* tree = w.findChild<QTreeView*>(QStringLiteral("tree"));
        // 184 is the panel's fixed height, which is expected unchanged while the tree shrinks.
        QCOMPARE(panel->height(), 184);
        QVERIFY(panel->rect().contains(save->geometry()));
        QVERIFY(tree->height() > 100);
        QVERIFY(w.rect().contains(panel->geometry()));
    }

    // On this screen every picture comes from its doubled drawing, not an
    // enlarged small one.
    void picturesAreDrawnAt2x() {
        QVERIFY(MakeWindow(std::nullopt));
        TFormMain& w = *w_;
        for (const char* name : {"btnOpen", "btnSave"}) {
            auto* button = w.findChild<QToolButton*>(QString::fromLatin1(name));
            // At ratio 2, a 24 x 28 request must give a 48 x 56 pixmap.
            const QPixmap p = button->icon().pixmap(QSize(24, 28), 2.0);
            QCOMPARE(p.size(), QSize(48, 56));
        }
        // Rows 0 to 2 are movie, a and the table t. The fourth index is t.a, the child of row 2,
        // so a child row's icon is checked as well.
        w.OpenFile(
            WriteInto(QStringLiteral("a.sav"),
                      SaveBytes(Join(Header(), {"movie|intro", "a|1", "Table|t", "t.a|1"}))));
        const QAbstractItemModel* model = w.findChild<QTreeView*>(QStringLiteral("tree"))->model();
        for (const QModelIndex& index : {model->index(0, 0), model->index(1, 0), model->index(2, 0),
                                         model->index(0, 0, model->index(2, 0))}) {
            QVERIFY(index.isValid());
            const QIcon icon = qvariant_cast<QIcon>(model->data(index, Qt::DecorationRole));
            QCOMPARE(icon.pixmap(QSize(16, 16), 2.0).size(), QSize(32, 32));
        }
        QVERIFY(w.windowIcon().availableSizes().contains(QSize(128, 128)));
    }

    void largerWindowIsMovedOnScreen() {
        QTemporaryDir dir;
        RecordingSeam seam;
        TFormMain w(dir.filePath(QStringLiteral("tasks.ini")), &seam);
        // Lifts the design minimum so that a 900 x 700 window at 400,300, larger than the screen,
        // can be shown and must still end up inside the available area.
        w.setMinimumSize(0, 0);
        w.resize(900, 700);
        w.move(400, 300);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.screen()->availableGeometry().contains(w.frameGeometry()));
    }
};

QTEST_MAIN(ScreenFitTest)
#include "ScreenFitTest.moc"
