/*
 * Converts between Windows-1252 save bytes and QStrings through the core's fixed table, one QChar
 * per byte in each direction. It also hands typed QString text to the core's typed-text rule as
 * UTF-16.
 */
#include "window/Cp1252Text.h"

#include "document/Cp1252Utf8.h"

namespace velmoria {

QChar Cp1252ToChar(unsigned char byte) {
    return QChar(static_cast<char16_t>(Cp1252CodePoint(byte)));
}

QString FromCp1252(std::string_view bytes) {
    // Every byte becomes exactly one UTF-16 unit, so the string is sized up front and each slot is
    // written in the loop.
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char b : bytes) {
        *out++ = Cp1252ToChar(static_cast<unsigned char>(b));
    }
    return text;
}

std::optional<std::string> ToCp1252(const QString& text, char32_t* offending) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // A surrogate pair is joined into one code point, so a character outside the BMP is looked
        // up whole and reported whole as *offending.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        const std::optional<unsigned char> b = Cp1252ByteOf(c);
        if (!b) {
            if (offending != nullptr) {
                *offending = c;
            }
            return std::nullopt;
        }
        bytes += static_cast<char>(*b);
    }
    return bytes;
}

// The QString's UTF-16 buffer is viewed in place as char16_t, without a copy. The view lives only
// for this call.
TypedText TakeTypedText(TypedField field, const QString& typed) {
    return TakeTypedText(field,
                         std::u16string_view(reinterpret_cast<const char16_t*>(typed.utf16()),
                                             static_cast<std::size_t>(typed.size())));
}

} // namespace velmoria
