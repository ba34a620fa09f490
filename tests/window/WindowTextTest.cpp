// Text of the window: the Windows-1252 table, the error box's text and
// title, and how the log finds and marks its lines.

#include "document/Cp1252.h"
#include "window/ActivityLog.h"
#include "window/UiSeam.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QTextBlock>
#include <memory>

using namespace velmoria;

class WindowTextTest : public QObject {
    Q_OBJECT

private slots:
    void everyByteRoundTrips() {
        std::string all;
        for (int b = 0; b < 256; ++b) {
            all += static_cast<char>(b);
        }
        const QString shown = FromCp1252(all);
        QCOMPARE(shown.size(), 256);
        QSet<QChar> distinct(shown.begin(), shown.end());
        QCOMPARE(distinct.size(), 256);
        QCOMPARE(ToCp1252(shown), std::optional<std::string>(all));
    }

    void table_data() {
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("codePoint");
        QTest::newRow("euro") << 0x80 << 0x20AC;
        QTest::newRow("undefined 81") << 0x81 << 0x81;
        QTest::newRow("undefined 8D") << 0x8D << 0x8D;
        QTest::newRow("undefined 8F") << 0x8F << 0x8F;
        QTest::newRow("undefined 90") << 0x90 << 0x90;
        QTest::newRow("undefined 9D") << 0x9D << 0x9D;
        QTest::newRow("S caron") << 0x8A << 0x160;
        QTest::newRow("right quote") << 0x92 << 0x2019;
        QTest::newRow("trade mark") << 0x99 << 0x2122;
        QTest::newRow("Y diaeresis") << 0x9F << 0x178;
        QTest::newRow("no-break space") << 0xA0 << 0xA0;
        QTest::newRow("y diaeresis") << 0xFF << 0xFF;
        QTest::newRow("tab") << 0x09 << 0x09;
    }
    void table() {
        QFETCH(int, byte);
        QFETCH(int, codePoint);
        QCOMPARE(int(Cp1252ToChar(static_cast<unsigned char>(byte)).unicode()), codePoint);
        const QString text(QChar(static_cast<char16_t>(codePoint)));
        QCOMPARE(ToCp1252(text), std::optional<std::string>(std::string(1, char(byte))));
    }

    void charactersWithoutByte_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<uint>("offending");
        QTest::newRow("A macron") << QStringLiteral("ab\u0100c") << 0x100u;
        QTest::newRow("C1 control with a byte of its own") << QStringLiteral("\u0080") << 0x80u;
        QTest::newRow("outside the BMP") << QString::fromUcs4(U"x\U0001F600") << 0x1F600u;
        QTest::newRow("Cyrillic") << QStringLiteral("\u0416") << 0x416u;
    }
    void charactersWithoutByte() {
        QFETCH(QString, text);
        QFETCH(uint, offending);
        char32_t c = 0;
        QVERIFY(!ToCp1252(text, &c).has_value());
        QCOMPARE(uint(c), offending);
    }

    void errorText_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Cannot open file \"x\". No such file"
                                << "Cannot open file \"x\". No such file.";
        QTest::newRow("full stop") << "Done."
                                   << "Done.";
        QTest::newRow("exclamation sorts below") << "Oops!"
                                                 << "Oops!";
        QTest::newRow("bracket sorts below") << "(x)"
                                             << "(x)";
        QTest::newRow("slash sorts above") << "a/"
                                           << "a/.";
        QTest::newRow("empty") << ""
                               << "";
    }
    void errorText() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ErrorReportText(message), shown);
    }

    void applicationTitle_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("no dot") << "/opt/v/velmoria-editor"
                                << "velmoria-editor";
        QTest::newRow("extension") << "/opt/v/SaveEditor.exe"
                                   << "Saveeditor";
        QTest::newRow("several dots") << "/opt/My.Tool.exe"
                                      << "My";
    }
    void applicationTitle() {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(ApplicationTitle(path), title);
    }

    void findLinks_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("links");
        QTest::newRow("address") << "https://a.example/x" << QStringList{"https://a.example/x"};
        QTest::newRow("sentence end") << "see www.a.example." << QStringList{"www.a.example"};
        QTest::newRow("quoted path")
            << "Opened file \"/home/u/http://x.sav\"" << QStringList{"http://x.sav"};
        QTest::newRow("two") << "ftp://a.example and mailto:b@c.example"
                             << QStringList{"ftp://a.example", "mailto:b@c.example"};
        QTest::newRow("none") << "Changed: saved.Global.rank from: 3 to: 5" << QStringList{};
    }
    void findLinks() {
        QFETCH(QString, line);
        QFETCH(QStringList, links);
        QCOMPARE(ActivityLog::FindLinks(line), links);
    }

    void linkTarget_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("opened"); // empty: nothing may open
        QTest::newRow("https") << "https://a.example/x?y=1"
                               << "https://a.example/x?y=1";
        QTest::newRow("http") << "http://a.example/"
                              << "http://a.example/";
        QTest::newRow("upper-case scheme") << "HTTPS://a.example/"
                                           << "https://a.example/";
        QTest::newRow("www as https") << "www.a.example/p"
                                      << "https://www.a.example/p";
        QTest::newRow("file") << "file:///etc/passwd"
                              << "";
        QTest::newRow("ftp") << "ftp://a.example/"
                             << "";
        QTest::newRow("mailto") << "mailto:x@a.example"
                                << "";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << "";
        QTest::newRow("no host") << "http:///x"
                                 << "";
        QTest::newRow("a path") << "/home/x/http.sav"
                                << "";
    }
    void linkTarget() {
        QFETCH(QString, link);
        QFETCH(QString, opened);
        const QUrl url = ActivityLog::LinkTarget(link);
        QCOMPARE(url.isValid(), !opened.isEmpty());
        if (!opened.isEmpty()) {
            QCOMPARE(url, QUrl(opened));
        }
    }

    void boldOnlyForTheLinesAskedFor() {
        ActivityLog log;
        log.AppendLine(QStringLiteral("plain"));
        log.AppendLine(QStringLiteral("error"), true);
        log.AppendLine(QStringLiteral("plain again www.a.example"));
        QCOMPARE(log.Lines(), (QStringList{"plain", "error", "plain again www.a.example"}));
        auto weight = [&](int block) {
            return log.document()
                ->findBlockByNumber(block)
                .begin()
                .fragment()
                .charFormat()
                .fontWeight();
        };
        QCOMPARE(weight(0), int(QFont::Normal));
        QCOMPARE(weight(1), int(QFont::Bold));
        QCOMPARE(weight(2), int(QFont::Normal));
        QVERIFY(log.document()->lastBlock().text().isEmpty());
        QCOMPARE(log.document()->blockCount(), 4);
        log.clear();
        QVERIFY(log.Lines().isEmpty());
        log.AppendLine(QStringLiteral("after"));
        QCOMPARE(weight(0), int(QFont::Normal));
    }

    void appendGoesToTheEndWhateverIsSelected() {
        ActivityLog log;
        log.AppendLine(QStringLiteral("one"));
        log.AppendLine(QStringLiteral("two"));
        QTextCursor c(log.document());
        c.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 2);
        log.setTextCursor(c);
        log.AppendLine(QStringLiteral("three"));
        QCOMPARE(log.Lines(), (QStringList{"one", "two", "three"}));
    }

    void contextMenuOffersOnlyCopyAndSelectAll() {
        ActivityLog log;
        log.AppendLine(QStringLiteral("some text"));
        auto enabled = [&](bool selection, QStringList& names) {
            QTextCursor c(log.document());
            if (selection) {
                c.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 4);
            }
            log.setTextCursor(c);
            std::unique_ptr<QMenu> menu(log.CreateLogMenu(nullptr));
            QStringList on;
            for (QAction* a : menu->actions()) {
                if (a->isSeparator()) {
                    continue;
                }
                names << a->text().remove(QLatin1Char('&'));
                if (a->isEnabled()) {
                    on << a->text().remove(QLatin1Char('&'));
                }
            }
            return on;
        };
        const QStringList all{"Undo", "Cut", "Copy", "Paste", "Delete", "Select All"};
        QStringList names;
        QCOMPARE(enabled(true, names), (QStringList{"Copy", "Select All"}));
        QCOMPARE(names, all);
        names.clear();
        QCOMPARE(enabled(false, names), QStringList{"Select All"});
        QCOMPARE(names, all);
    }
};

QTEST_MAIN(WindowTextTest)
#include "WindowTextTest.moc"
