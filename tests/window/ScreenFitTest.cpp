// The window on a 1280 x 900 screen scaled by 2 (640 x 450 device-independent
// pixels, less than the design height): it must fit the available area.

#include "tests/support/RecordingSeam.h"
#include "window/MainFrm.h"

#include <QFrame>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using namespace velmoria;
using namespace velmoria::testing;

class ScreenFitTest : public QObject {
    Q_OBJECT

private slots:
    void screenIsTheOneConfigured() {
        const QScreen* s = QGuiApplication::primaryScreen();
        QCOMPARE(s->devicePixelRatio(), 2.0);
        QCOMPARE(s->geometry().size(), QSize(640, 450));
    }

    void windowFitsTheAvailableArea() {
        QTemporaryDir dir;
        RecordingSeam seam;
        TFormMain w(dir.filePath(QStringLiteral("tasks.ini")), &seam);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QRect area = w.screen()->availableGeometry();
        QVERIFY2(area.contains(w.frameGeometry()),
                 qPrintable(QStringLiteral("frame %1,%2 %3x%4 outside %5x%6")
                                .arg(w.frameGeometry().x())
                                .arg(w.frameGeometry().y())
                                .arg(w.frameGeometry().width())
                                .arg(w.frameGeometry().height())
                                .arg(area.width())
                                .arg(area.height())));
        QVERIFY(w.minimumHeight() < TFormMain::kDesignHeight);
        QCOMPARE(w.minimumWidth(), TFormMain::kDesignWidth); // 640 is wide enough
        QCOMPARE(w.width(), TFormMain::kDesignWidth);
        // The fixed panel and log stay whole; the tree gives up the height.
        auto* panel = w.findChild<QFrame*>(QStringLiteral("pnlContainer"));
        auto* save = w.findChild<QToolButton*>(QStringLiteral("btnSave"));
        auto* tree = w.findChild<QTreeView*>(QStringLiteral("tree"));
        QCOMPARE(panel->height(), 184);
        QVERIFY(panel->rect().contains(save->geometry()));
        QVERIFY(tree->height() > 100);
        QVERIFY(w.rect().contains(panel->geometry()));
    }

    void largerWindowIsMovedOnScreen() {
        QTemporaryDir dir;
        RecordingSeam seam;
        TFormMain w(dir.filePath(QStringLiteral("tasks.ini")), &seam);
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
