// Text of the window: the Windows-1252 table, the error box's text and
// title, and how the log finds and marks its lines.

#include "window/ActivityLog.h"
#include "window/Cp1252Text.h"
#include "window/LogText.h"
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
    // Feeds all 256 byte values through FromCp1252. Getting 256 distinct characters shows no two
    // bytes share a character, and ToCp1252 must then give the same 256 bytes back.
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
    // Each row is checked both ways: the byte must give the code point, and that lone character
    // must encode back to the single byte.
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
        // U+0080 is refused because byte 0x80 already stands for the euro, as the euro row of the
        // table test expects.
        QTest::newRow("C1 control with a byte of its own") << QStringLiteral("\u0080") << 0x80u;
        // The reported value is the whole code point above the BMP, not one surrogate half.
        QTest::newRow("outside the BMP") << QString::fromUcs4(U"x\U0001F600") << 0x1F600u;
        QTest::newRow("Cyrillic") << QStringLiteral("\u0416") << 0x416u;
    }
    // ToCp1252 returns no value when a character has no byte, and writes that character's code
    // point through its second argument.
    void charactersWithoutByte() {
        QFETCH(QString, text);
        QFETCH(uint, offending);
        char32_t c = 0;
        QVERIFY(!ToCp1252(text, &c).has_value());
        QCOMPARE(uint(c), offending);
    }

    void linkTarget_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("opened"); // empty: nothing may open
        struct Case {
            const char* name;
            QString link;
            QString opened;
        };
        const Case cases[] = {
            {"https", "https://a.example/x?y=1", "https://a.example/x?y=1"},
            {"http", "http://a.example/", "http://a.example/"},
            {"upper-case scheme", "HTTPS://a.example/", "https://a.example/"},
            {"www as https", "www.a.example/p", "https://www.a.example/p"},
            {"with port", "http://a.example:8080/p", "http://a.example:8080/p"},
            {"file", "file:///etc/passwd", ""},
            {"ftp", "ftp://a.example/", ""},
            {"mailto", "mailto:x@a.example", ""},
            {"javascript", "javascript:alert(1)", ""},
            {"no host", "http:///x", ""},
            {"a path", "/home/x/http.sav", ""},
            {"user information", "https://good.example@evil.example/", ""},
            {"backslash before @", "https://a.example\\@evil.example/", ""},
            {"backslash", "https://a.example\\evil.example/", ""},
            {"host not ASCII", QStringLiteral("https://\u0430pple.example/"), ""},
            {"encoded host", "https://%61.example/", ""},
            {"space inside", "https://a.example/x y", ""},
            {"text after it", "www.a.example, see", ""},
        };
        for (const Case& c : cases) {
            QTest::newRow(c.name) << c.link << c.opened;
        }
    }
    void linkTarget() {
        QFETCH(QString, link);
        QFETCH(QString, opened);
        const QUrl url = ActivityLog::LinkTarget(link);
        // An invalid URL is how LinkTarget says that nothing may open.
        QCOMPARE(url.isValid(), !opened.isEmpty());
        if (!opened.isEmpty()) {
            QCOMPARE(url, QUrl(opened));
            QCOMPARE(url.toString(), opened);
        }
    }

    void linksOnlyFromWholeAddressPieces() {
        ActivityLog log;
        log.AppendLine(QStringLiteral("Opened file \"/home/u/www.example.com/http://x.sav\""));
        log.AppendLine({{QStringLiteral("Changed: k from: ")},
                        {QStringLiteral("www.a.com"), true},
                        {QStringLiteral(" to: ")},
                        {QStringLiteral("xwww.a.com www.a.com"), true}});
        log.AppendLine({{QStringLiteral("mailto:x@a.example"), true}});
        log.AppendLine({{QStringLiteral("https://good.example@evil.example/"), true}});
        log.AppendLine({{QStringLiteral("https://a.example/"), true}, {QStringLiteral(" x")}});
        // One list per line, in order, with an empty list for each line that has no link.
        QCOMPARE(log.LinkTexts(),
                 (QList<QStringList>{{}, {"www.a.com"}, {}, {}, {"https://a.example/"}}));
        // The link sits exactly on its own text.
        const QTextBlock changed = log.document()->findBlockByNumber(1);
        for (auto it = changed.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isAnchor()) {
                // The offset must be 17, the length of the piece before the address, so the anchor
                // starts exactly where the address does.
                QCOMPARE(it.fragment().position() - changed.position(),
                         int(QStringLiteral("Changed: k from: ").size()));
            }
        }
    }

    void visibleControls_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "a b"
                               << "a b";
        QTest::newRow("line feed") << "a\nSaved changes to file"
                                   << "a\\nSaved changes to file";
        // Built with an explicit length of 4 so the NUL stays in the string instead of ending it.
        QTest::newRow("CR, tab, NUL") << QString::fromUtf8("\r\t\0x", 4) << "\\r\\t\\0x";
        // Other C0 controls and DEL show as \x followed by two upper-case hex digits.
        QTest::newRow("other C0 and DEL") << "\x01\x1b\x7f"
                                          << "\\x01\\x1B\\x7F";
        QTest::newRow("C1 control") << QStringLiteral("\u0085") << "\\x85";
        QTest::newRow("line separator") << QStringLiteral("a\u2028b") << "a\\u2028b";
        QTest::newRow("euro and accents stay")
            << QStringLiteral("\u20AC\u00E9") << QStringLiteral("\u20AC\u00E9");
    }
    void visibleControls() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(VisibleControls(text), shown);
    }

    void logValueShowsTheStartOfALongValue() {
        // Up to 200 bytes are shown whole. From 201 on, the first 200 are followed by an ellipsis
        // and the full byte count, so 201 bytes give 200 a's and then … (201 bytes).
        QCOMPARE(LogValue(std::string(200, 'a')), QString(200, QLatin1Char('a')));
        QCOMPARE(LogValue(std::string(201, 'a')),
                 QString(200, QLatin1Char('a')) + QStringLiteral("\u2026 (201 bytes)"));
        // 1 << 24 is 16777216 bytes, still cut to the same 200 characters.
        QCOMPARE(LogValue(std::string(1 << 24, 'b')),
                 QString(200, QLatin1Char('b')) + QStringLiteral("\u2026 (16777216 bytes)"));
        // The value is decoded from Windows-1252 first, so 0x80 shows as the euro, and then its
        // line feed is escaped as \n.
        QCOMPARE(LogValue("\x80\n"), QStringLiteral("\u20AC\\n"));
    }

    void logDropsItsOldestLinesAtItsLimit() {
        ActivityLog log;
        // Three lines are just over the limit; only the first has to go.
        const QString big((ActivityLog::kMaxCharacters - 3) / 2, QLatin1Char('x'));
        // With a limit of 1000, each big line is 498 characters. The two together with their line
        // ends stay within the limit, while the first line's five letters on top of them do not.
        log.AppendLine(QStringLiteral("first"));
        log.AppendLine(big);
        log.AppendLine(big);
        QVERIFY(log.document()->characterCount() <= ActivityLog::kMaxCharacters);
        // Only the two big lines remain, so whole lines are dropped from the front rather than
        // cut.
        QCOMPARE(log.Lines().size(), 2);
        QCOMPARE(log.Lines().front().size(), big.size());
        // A fourth line pushes out the older big line too, and the newest stays last.
        log.AppendLine(QStringLiteral("last"));
        QCOMPARE(log.Lines().back(), QStringLiteral("last"));
        QVERIFY(log.document()->characterCount() <= ActivityLog::kMaxCharacters);
    }

    void boldOnlyForTheLinesAskedFor() {
        ActivityLog log;
        log.AppendLine(QStringLiteral("plain"));
        // The second argument makes the line bold. The next line must still come out normal, so
        // bold does not carry over.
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
        // Each line ends with a paragraph break, leaving an empty last block, so three lines make
        // four blocks.
        QVERIFY(log.document()->lastBlock().text().isEmpty());
        QCOMPARE(log.document()->blockCount(), 4);
        // After clear, the first new line comes out normal, so no format from earlier lines
        // survives.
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
        // Selects the first two characters of one. AppendLine must still add at the end and leave
        // one as it is.
        c.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 2);
        log.setTextCursor(c);
        log.AppendLine(QStringLiteral("three"));
        QCOMPARE(log.Lines(), (QStringList{"one", "two", "three"}));
    }

    void contextMenuOffersOnlyCopyAndSelectAll() {
        ActivityLog log;
        log.AppendLine(QStringLiteral("some text"));
        // Sets a cursor with four characters selected or none and builds the menu. It returns the
        // enabled action names without the & mnemonic marker, and adds every non-separator name to
        // names.
        auto enabled = [&](bool selection, QStringList& names) {
            QTextCursor c(log.document());
            if (selection) {
                c.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 4);
            }
            log.setTextCursor(c);
            // The menu has no parent here, so the unique_ptr deletes it at the end of each call.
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
        // All six standard entries are listed, but only Copy and Select All are enabled with a
        // selection, and only Select All without one.
        QCOMPARE(enabled(true, names), (QStringList{"Copy", "Select All"}));
        QCOMPARE(names, all);
        names.clear();
        QCOMPARE(enabled(false, names), QStringList{"Select All"});
        QCOMPARE(names, all);
    }
};

// Creates the application object the tests need and runs each private slot, with each _data slot
// feeding its rows to the test of the same name.
QTEST_MAIN(WindowTextTest)
#include "WindowTextTest.moc"
