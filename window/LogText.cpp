/*
 * Converts the session's UTF-8 log text into QStrings for the Qt log, with controls escaped and
 * long values shortened by the shared rules.
 */
#include "window/LogText.h"

namespace velmoria {
namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QString VisibleControls(QStringView text) {
    // The text goes to UTF-8 and back, so the escaping is done once, by the std::string_view
    // overload.
    return FromUtf8(VisibleControls(std::string_view(text.toString().toStdString())));
}

QString LogValue(std::string_view bytes, std::size_t storedSize) {
    return FromUtf8(ShownValue(bytes, storedSize));
}

QList<LogPiece> LogPieces(const ShownLine& line) {
    QList<LogPiece> pieces;
    pieces.reserve(static_cast<qsizetype>(line.pieces.size()));
    for (const ShownPiece& piece : line.pieces) {
        // Each piece keeps its link flag unchanged.
        pieces.push_back({FromUtf8(piece.text), piece.link});
    }
    return pieces;
}

} // namespace velmoria
