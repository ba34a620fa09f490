/*
 * Turns arbitrary bytes into printable text for the tool's messages and listings. AppendEscape
 * handles a backslash and the control bytes, and Utf8SequenceLength accepts only well-formed UTF-8
 * (no overlong forms, surrogates or code points past U+10FFFF). Visible walks the input: it
 * escapes what AppendEscape takes, copies each valid sequence whole and writes any other byte as
 * \xHH. ListedText quotes only when the plain bytes could be misread, and QuotedText escapes byte
 * by byte without checking UTF-8. SaveTextInMessage converts Windows-1252 bytes to UTF-8 only on
 * Windows.
 */
#include "cli/TextEscapes.h"

#include "document/Cp1252Utf8.h"

namespace velmoria::cli {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Writes the high nibble, then the low one, always in lower case: 0x1b gives "\x1b".
void AppendHexByte(std::string& out, unsigned char c) {
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

// Appends the escape for a control character or a backslash; false for other bytes.
bool AppendEscape(std::string& out, unsigned char c) {
    switch (c) {
    case '\\':
        out += "\\\\";
        return true;
    case '\t':
        out += "\\t";
        return true;
    case '\n':
        out += "\\n";
        return true;
    case '\r':
        out += "\\r";
        return true;
    default:
        break;
    }
    // Control bytes other than tab, LF and CR, and DEL, have no short escape: 0x07 becomes "\x07".
    if (c < 0x20 || c == 0x7f) {
        AppendHexByte(out, c);
        return true;
    }
    return false;
}

// Covers the same bytes AppendEscape escapes, apart from the backslash; ListedText uses it to
// decide whether to quote.
bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

} // namespace

std::size_t Utf8SequenceLength(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = b(0);
    if (c < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    // 0xc0 and 0xc1 could only start overlong two-byte forms, so two-byte leads start at 0xc2;
    // leads 0x80 to 0xc1 and 0xf5 to 0xff reach the else and give 0.
    if (c >= 0xc2 && c <= 0xdf) {
        length = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
        length = 3;
        low = c == 0xe0 ? 0xa0 : 0x80;  // no overlong forms
        high = c == 0xed ? 0x9f : 0xbf; // no surrogates
    } else if (c >= 0xf0 && c <= 0xf4) {
        length = 4;
        low = c == 0xf0 ? 0x90 : 0x80;
        high = c == 0xf4 ? 0x8f : 0xbf; // nothing past U+10FFFF
    } else {
        return 0;
    }
    // Only the second byte's range depends on the lead: E0 A0 80 (U+0800) is accepted, E0 9F BF is
    // not. A sequence cut short by the end of text gives 0.
    if (text.size() < length || b(1) < low || b(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (b(i) < 0x80 || b(i) > 0xbf) {
            return 0;
        }
    }
    return length;
}

namespace {

std::string Visible(std::string_view bytes, bool backslashAsIs) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        // On Windows a backslash in a path is copied as it is, before AppendEscape could double
        // it.
        if (c == '\\' && backslashAsIs) {
            out += '\\';
            ++i;
            continue;
        }
        if (AppendEscape(out, c)) {
            ++i;
            continue;
        }
        const std::size_t n = Utf8SequenceLength(bytes.substr(i));
        // Only the first byte of a bad sequence is escaped, and the scan resumes at the next byte:
        // C3 followed by '(' prints "\xc3(".
        if (n == 0) {
            AppendHexByte(out, c);
            ++i;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

} // namespace

std::string VisibleText(std::string_view bytes) {
    return Visible(bytes, false);
}

std::string VisiblePath(std::string_view bytes) {
#ifdef _WIN32
    return Visible(bytes, true);
#else
    return Visible(bytes, false);
#endif
}

std::string ListedText(std::string_view bytes, bool isName) {
    // A leading quote, " = " anywhere, or for a name a blank at either end; the loop below adds
    // any control byte.
    bool quote = (!bytes.empty() && bytes.front() == '"') ||
                 bytes.find(" = ") != std::string_view::npos ||
                 (isName && !bytes.empty() && (bytes.front() == ' ' || bytes.back() == ' '));
    for (std::size_t i = 0; i < bytes.size() && !quote; ++i) {
        quote = IsControl(static_cast<unsigned char>(bytes[i]));
    }
    return quote ? QuotedText(bytes) : std::string(bytes);
}

std::string SaveTextInMessage(std::string_view bytes) {
#ifdef _WIN32
    return Cp1252ToUtf8(bytes);
#else
    return std::string(bytes);
#endif
}

std::string QuotedText(std::string_view bytes) {
    std::string out = "\"";
    // Bytes of 0x80 and above are copied unchanged, whether or not they form UTF-8; only quotes,
    // backslashes and control bytes are escaped.
    for (const char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"') {
            out += "\\\"";
        } else if (!AppendEscape(out, c)) {
            out += ch;
        }
    }
    out += '"';
    return out;
}

} // namespace velmoria::cli
