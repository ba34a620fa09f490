/*
 * Converts between UTF-16 arguments and WTF-8 bytes, and from those into Windows-1252 save bytes
 * or console UTF-16. Wtf8FromUtf16 joins each valid surrogate pair into one code point and hands a
 * lone surrogate to AppendUtf8 as its own code point. Utf16FromWtf8 reverses this: it decodes each
 * sequence by the length its lead byte gives, accepts encoded surrogates and splits code points
 * above U+FFFF back into pairs. Cp1252FromTyped decodes to UTF-16, rejoins pairs and maps each
 * character through Cp1252ByteOf, stopping at the first one with no byte. ConsoleText and
 * WholeUtf8Prefix serve output.
 */
#include "cli/WideText.h"

#include "document/Cp1252Utf8.h"

namespace velmoria::cli {
namespace {

bool IsHigh(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLow(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Above the basic plane a code point becomes a pair: U+1F600 less 0x10000 is 0xF600, whose top ten
// bits 0x3D give D83D and whose low ten bits 0x200 give DE00.
void Append(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

} // namespace

std::string Wtf8FromUtf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. A high surrogate with
        // no low one after it, or a low one alone, takes the else branch as a single code point.
        if (IsHigh(unit) && i + 1 < text.size() && IsLow(text[i + 1])) {
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00));
            ++i;
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

std::u16string Utf16FromWtf8(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        // A continuation byte (0x80 to 0xBF) or 0xF8 to 0xFF as lead gives length 0, which ok
        // rejects below.
        const std::size_t length = lead < 0x80             ? 1
                                   : (lead & 0xE0) == 0xC0 ? 2
                                   : (lead & 0xF0) == 0xE0 ? 3
                                   : (lead & 0xF8) == 0xF0 ? 4
                                                           : 0;
        char32_t c = length == 1   ? lead
                     : length == 2 ? (lead & 0x1F)
                     : length == 3 ? (lead & 0x0F)
                                   : (lead & 0x07);
        bool ok = length != 0 && i + length <= bytes.size();
        for (std::size_t k = 1; ok && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            // A bad continuation byte still shifts into c, but ok is then false and the value is
            // dropped.
            ok = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        // The shortest form only, and nothing past U+10FFFF.
        constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // Indexed by length, so an overlong form such as C0 80 (decoding to 0, under 0x80) fails.
        // Encoded surrogates such as ED A0 80 pass, which is what lets a lone surrogate from
        // Wtf8FromUtf16 come back.
        ok = ok && c >= kSmallest[length] && c <= 0x10FFFF;
        if (!ok) {
            out += u'\uFFFD';
            // Only one byte is consumed, so each remaining byte of a broken sequence is judged
            // again: E2 82 at the end yields two U+FFFD.
            ++i;
            continue;
        }
        Append(out, c);
        i += length;
    }
    return out;
}

TypedBytes Cp1252FromTyped(std::string_view wtf8) {
    const std::u16string wide = Utf16FromWtf8(wtf8);
    TypedBytes typed;
    typed.bytes.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t c = wide[i];
        if (IsHigh(c) && i + 1 < wide.size() && IsLow(wide[i + 1])) {
            // The ++i consumes the low surrogate; a lone surrogate stays as its own unit value for
            // Cp1252ByteOf.
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t{wide[++i]} - 0xDC00);
        }
        const std::optional<unsigned char> byte = Cp1252ByteOf(c);
        if (!byte) {
            // The bytes made so far are dropped, so a refusal never leaves part of the text
            // converted.
            return {{}, c};
        }
        typed.bytes += static_cast<char>(*byte);
    }
    return typed;
}

std::u16string ConsoleText(std::string_view bytes, OutputForm form) {
    if (form == OutputForm::Utf8) {
        return Utf16FromWtf8(bytes);
    }
    // Every Windows-1252 character is in the basic plane: one unit a byte.
    std::u16string out(bytes.size(), u'\0');
    // Each byte maps to one unit through Cp1252CodePoint, whether or not the bytes happen to be
    // UTF-8.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out[i] = static_cast<char16_t>(Cp1252CodePoint(static_cast<unsigned char>(bytes[i])));
    }
    return out;
}

// Scans back at most three bytes to the last byte that is not a continuation; back counts that
// byte and the ones after it. For "ab" E2 82, back 2 finds E2 with length 3 > 2, so the result is
// 2. An ASCII or invalid lead counts as length 1 and keeps everything, and so do three trailing
// continuation bytes.
std::size_t WholeUtf8Prefix(std::string_view bytes) {
    // A lead byte among the last three whose sequence runs past the end.
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const unsigned char c = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((c & 0xC0) == 0x80) {
            continue;
        }
        const std::size_t length = (c & 0xE0) == 0xC0   ? 2
                                   : (c & 0xF0) == 0xE0 ? 3
                                   : (c & 0xF8) == 0xF0 ? 4
                                                        : 1;
        return length > back ? bytes.size() - back : bytes.size();
    }
    return bytes.size();
}

} // namespace velmoria::cli
