/*
 * Converts between Windows-1252 bytes and QString, using a fixed table for 0x80 to 0x9F; every
 * other byte is its own code point. FromCp1252 turns each byte into one QChar. ToCp1252 walks the
 * QString, joining surrogate pairs, and looks up each code point's byte in the same table,
 * stopping at the first one that has none.
 */
#include "document/Cp1252.h"

#include <array>

namespace velmoria {
namespace {

// 0x80 .. 0x9F; 0 marks the undefined bytes, which map to themselves.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Bytes below 0x80 and from 0xA0 to 0xFF are their own code points. The rest are found by a linear
// search of kHigh, where a zero entry stands for its own byte, so that code point returns to the
// same byte.
std::optional<unsigned char> ByteOf(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return static_cast<unsigned char>(c);
    }
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        const char32_t mapped = kHigh[i] != 0 ? kHigh[i] : static_cast<char32_t>(0x80 + i);
        if (mapped == c) {
            return static_cast<unsigned char>(0x80 + i);
        }
    }
    return std::nullopt;
}

} // namespace

QChar Cp1252ToChar(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0 && kHigh[byte - 0x80] != 0) {
        return QChar(kHigh[byte - 0x80]);
    }
    return QChar(static_cast<char16_t>(byte));
}

QString FromCp1252(std::string_view bytes) {
    // The string is sized once and filled in place, since each byte gives exactly one QChar.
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
        // A surrogate pair becomes one code point above U+FFFF, which ByteOf then rejects. A lone
        // surrogate is looked up as it is and is rejected too.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        const std::optional<unsigned char> b = ByteOf(c);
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

QString CodePointName(char32_t c) {
    // The number is padded with zeros to four hex digits, or more when needed, and the whole
    // string is upper-cased: 0x100 gives "U+0100", and 0x1F600 gives "U+1F600".
    return QStringLiteral("U+%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace velmoria
