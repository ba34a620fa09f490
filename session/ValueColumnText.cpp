#include "session/ValueColumnText.h"

#include "document/Cp1252Utf8.h"

namespace velmoria {
namespace {

// The same characters the log escapes: C0, DEL and C1. Of the Unicode line
// and paragraph separators the log escapes too, no byte is one.
bool IsControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

void AppendShown(std::u16string& out, char32_t c) {
    if (!IsControl(c)) {
        out += static_cast<char16_t>(c); // every byte's character lies in the BMP
        return;
    }
    switch (c) {
    case '\n':
        out += u"\\n";
        return;
    case '\r':
        out += u"\\r";
        return;
    case '\t':
        out += u"\\t";
        return;
    case 0:
        out += u"\\0";
        return;
    default:
        break;
    }
    constexpr char16_t kHex[] = u"0123456789ABCDEF";
    out += u"\\x";
    out += kHex[(c >> 4) & 0xF];
    out += kHex[c & 0xF];
}

} // namespace

std::u16string ValueColumnText(std::string_view value) {
    const std::string_view shown = value.substr(0, kValueColumnCharacters);
    std::u16string text;
    text.reserve(shown.size() + kValueColumnEllipsis.size());
    for (const char b : shown) {
        AppendShown(text, Cp1252CodePoint(static_cast<unsigned char>(b)));
    }
    if (shown.size() < value.size()) {
        text += kValueColumnEllipsis;
    }
    return text;
}

std::u16string ValueColumnText(const EntryTree& tree, NodeId k) {
    if (k >= tree.Count() || tree.IsTable(k)) {
        return {};
    }
    return ValueColumnText(tree.Value(k));
}

std::string ValueColumnUtf8(const EntryTree& tree, NodeId k) {
    std::string out;
    for (const char16_t c : ValueColumnText(tree, k)) {
        AppendUtf8(out, c);
    }
    return out;
}

} // namespace velmoria
