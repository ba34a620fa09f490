/*
 * Renders log parts for display. Values and names are Windows-1252 bytes mapped one byte to one
 * code point; paths are UTF-8 decoded by NextCharacter. Both pass each character through
 * AppendVisible, so controls become escapes. LineToShow picks the rendering by part kind, and
 * Utf16 reuses the same decoder, so the UTF-16 form replaces malformed bytes the same way.
 */
#include "session/ShownLine.h"

#include "document/Cp1252Utf8.h"
#include "document/LogLink.h"
#include "session/EditingSession.h"

#include <cstdio>

namespace velmoria {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The next character of UTF-8 text from at, at moved past it; a byte that
// starts no well-formed character (overlong, a surrogate, past U+10FFFF,
// cut short) is U+FFFD and only that byte is passed.
char32_t NextCharacter(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    std::size_t length = 0;
    char32_t c = 0;
    char32_t least = 0;
    // C0 and C1 are left out because they could only start overlong forms, and F5 to FF would go
    // past U+10FFFF. For example, C3 A9: c starts at 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9,
    // which is U+00E9, and at moves on by 2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, least = 0x10000;
    } else {
        ++at;
        return kReplacement;
    }
    if (text.size() - at < length) {
        ++at;
        return kReplacement;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            ++at;
            return kReplacement;
        }
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    // Overlong forms fail the least test: E0 80 80 decodes to 0, which is below 0x800.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++at;
        return kReplacement;
    }
    at += length;
    return c;
}

bool IsControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029;
}

void AppendVisible(std::string& out, char32_t c) {
    if (!IsControl(c)) {
        AppendUtf8(out, c);
        return;
    }
    switch (c) {
    case U'\n':
        out += "\\n";
        return;
    case U'\r':
        out += "\\r";
        return;
    case U'\t':
        out += "\\t";
        return;
    case 0:
        out += "\\0";
        return;
    default:
        break;
    }
    char code[12];
    std::snprintf(code, sizeof code, c < 0x100 ? "\\x%02X" : "\\u%X", static_cast<unsigned>(c));
    out += code;
}

std::string VisibleCp1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        AppendVisible(out, Cp1252CodePoint(static_cast<unsigned char>(b)));
    }
    return out;
}

} // namespace

// Qualified so that the call reaches the free function, not this member.
std::u16string ShownPiece::Utf16() const {
    return velmoria::Utf16(text);
}

std::string ShownLine::Text() const {
    std::string text;
    for (const ShownPiece& piece : pieces) {
        text += piece.text;
    }
    return text;
}

std::string VisibleControls(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        AppendVisible(out, NextCharacter(utf8, at));
    }
    return out;
}

std::string ShownValue(std::string_view bytes, std::size_t storedSize) {
    // In Windows-1252 a byte is a character, so comparing the byte count compares characters.
    if (bytes.size() <= kLogValueCharacters) {
        return VisibleCp1252(bytes);
    }
    return VisibleCp1252(bytes.substr(0, kLogValueCharacters)) + "\u2026 (" +
           std::to_string(storedSize) + " bytes)";
}

std::string ShownName(std::string_view bytes) {
    return VisibleCp1252(bytes);
}

std::string PathToShow(const std::filesystem::path& path) {
    // The path's own text: its bytes on POSIX, UTF-8 on Windows.
    const std::u8string text = path.u8string();
    return VisibleControls(
        std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

ShownLine LineToShow(const LogLine& line, bool bold) {
    ShownLine shown;
    shown.bold = bold;
    for (const LogPart& part : line) {
        switch (part.kind) {
        case LogPart::Kind::Words:
            shown.pieces.push_back({part.text, false});
            break;
        case LogPart::Kind::Name:
            shown.pieces.push_back({ShownName(part.text), false});
            break;
        case LogPart::Kind::LongName:
            shown.pieces.push_back({ShownValue(part.text, part.storedSize), false});
            break;
        case LogPart::Kind::Value: {
            // Only a value is ever a link: a name or a path that looks like
            // an address is the save's or the system's, not ours to open.
            std::string text = ShownValue(part.text, part.storedSize);
            // The link test runs on the text as shown, after escaping and any cut, so it sees what
            // the player sees.
            const bool link = LinkAddress(text).has_value();
            shown.pieces.push_back({std::move(text), link});
            break;
        }
        // Path text goes through the UTF-8 decoder, not the Windows-1252 map used for the save's
        // bytes.
        case LogPart::Kind::Path:
            shown.pieces.push_back({VisibleControls(part.text), false});
            break;
        }
    }
    return shown;
}

ShownLine LineToShow(const SessionLine& line) {
    return LineToShow(line.line, line.bold);
}

std::u16string Utf16(std::string_view utf8) {
    std::u16string out;
    // No character takes more UTF-16 units than UTF-8 bytes, so this reserve is never too small.
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const char32_t c = NextCharacter(utf8, at);
        if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            // A character past U+FFFF becomes a surrogate pair: U+1F600 less 0x10000 is 0xF600,
            // giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

} // namespace velmoria
