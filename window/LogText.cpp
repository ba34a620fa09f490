#include "window/LogText.h"

#include "window/Cp1252Text.h"

#include <QFile>

namespace velmoria {
namespace {

bool IsControl(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029;
}

} // namespace

QString VisibleControls(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && !IsControl(text[i].unicode())) {
        ++i;
    }
    if (i == text.size()) {
        return text.toString();
    }
    QString shown = text.left(i).toString();
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!IsControl(c)) {
            shown += QChar(c);
        } else if (c == '\n') {
            shown += QStringLiteral("\\n");
        } else if (c == '\r') {
            shown += QStringLiteral("\\r");
        } else if (c == '\t') {
            shown += QStringLiteral("\\t");
        } else if (c == 0) {
            shown += QStringLiteral("\\0");
        } else if (c < 0x100) {
            shown += QStringLiteral("\\x") +
                     QString::number(uint(c), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        } else {
            shown += QStringLiteral("\\u") + QString::number(uint(c), 16).toUpper();
        }
    }
    return shown;
}

QString LogValue(std::string_view bytes, std::size_t storedSize) {
    if (bytes.size() <= kLogValueCharacters) {
        return VisibleControls(FromCp1252(bytes));
    }
    return VisibleControls(FromCp1252(bytes.substr(0, kLogValueCharacters))) +
           QStringLiteral("\u2026 (%1 bytes)").arg(storedSize);
}

QList<LogPiece> ShownLine(const LogLine& line) {
    QList<LogPiece> pieces;
    for (const LogPart& part : line) {
        switch (part.kind) {
        case LogPart::Kind::Words:
            pieces.push_back({QString::fromUtf8(part.text), false});
            break;
        case LogPart::Kind::Name:
            pieces.push_back({VisibleControls(FromCp1252(part.text)), false});
            break;
        case LogPart::Kind::LongName:
            pieces.push_back({LogValue(part.text, part.storedSize), false});
            break;
        case LogPart::Kind::Value:
            pieces.push_back({LogValue(part.text, part.storedSize), true});
            break;
        case LogPart::Kind::Path:
            // One path is one line of the log, as the Windows window shows it.
            pieces.push_back(
                {VisibleControls(QFile::decodeName(QByteArray::fromStdString(part.text))), false});
            break;
        }
    }
    return pieces;
}

} // namespace velmoria
