// The tasks list as a player sees it: drawn by the xcb platform on an X
// server, with the desktop's fonts, where the offscreen platform's differ.
// Every description must fit its row whole.

#include "tests/support/FormControls.h"
#include "tests/support/RecordingSeam.h"
#include "window/MainFrm.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>

using namespace velmoria;
using namespace velmoria::testing;

class TaskListOnXTest : public QObject {
    Q_OBJECT

private:
    // Each item's text against the room its row leaves for it in the open list.
    static void ExpectEveryItemWhole(DropDownComboBox* box) {
        box->setEnabled(true);
        box->showPopup();
        QAbstractItemView* list = box->view();
        QTRY_VERIFY(list->isVisible());
        const QFontMetricsF metrics(list->font());
        const int margins =
            2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.font = list->font();
        for (int i = 0; i < box->count(); ++i) {
            const QModelIndex index = list->model()->index(i, 0);
            const QRect r = list->visualRect(index);
            const int room = std::min(r.right(), list->viewport()->width() - 1) - r.left() + 1;
            // The list draws the text at its fractional width, and elides it
            // when the row is short of that by a fraction of a pixel.
            const int needed =
                static_cast<int>(std::ceil(metrics.horizontalAdvance(box->itemText(i)))) + margins;
            const int hinted = list->itemDelegate()->sizeHint(option, index).width();
            QVERIFY2(room >= needed && room >= hinted,
                     qPrintable(QStringLiteral("\"%1\": room %2, text %3, delegate %4")
                                    .arg(box->itemText(i))
                                    .arg(room)
                                    .arg(needed)
                                    .arg(hinted)));
        }
        box->hidePopup();
    }

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void defaultTasksShowWhole() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        RecordingSeam seam;
        TFormMain w(dir.filePath(QStringLiteral("default.ini")), &seam);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        DropDownComboBox* box = FormControls(w).comboboxTasks;
        QVERIFY(box->count() > box->maxVisibleItems()); // the list scrolls
        ExpectEveryItemWhole(box);
        // Twice: a list shown before must widen the same again.
        ExpectEveryItemWhole(box);
        // The levels list too, which shows no scroll bar part of the time.
        ExpectEveryItemWhole(FormControls(w).ComboBoxLevel);
    }
};

QTEST_MAIN(TaskListOnXTest)
#include "TaskListOnXTest.moc"
