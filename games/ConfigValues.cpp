/*
 * Pulls folder paths out of three launcher formats with small hand-written scanners. VdfReader
 * splits KeyValues text into brace, text and condition tokens, and VdfPathValues pairs text tokens
 * into key and value while tracking brace depth. YamlPrefixValues works line by line on "prefix:"
 * lines. JsonStringValues walks every JSON string, decoding escapes through JsonString and Hex4.
 * Each scanner stops quietly at damaged input and returns what it found before that point.
 */
#include "games/ConfigValues.h"

#include "document/Cp1252Utf8.h"

#include <cstdint>
#include <optional>

namespace velmoria::games {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Only ASCII A–Z are folded, so bytes above 127 must match exactly.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        x = (x >= 'A' && x <= 'Z') ? static_cast<char>(x - 'A' + 'a') : x;
        y = (y >= 'A' && y <= 'Z') ? static_cast<char>(y - 'A' + 'a') : y;
        if (x != y) {
            return false;
        }
    }
    return true;
}

// An empty string is not a number here, so an empty key never counts as a numbered entry.
bool AllDigits(std::string_view s) {
    if (s.empty()) {
        return false;
    }
    for (char c : s) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// One token of KeyValues text.
struct VdfToken {
    enum Kind { Open, Close, Text, Condition, End } kind = End;
    std::string text;
};

// Holds a view of the text and a read position that only moves forward. Each Next call consumes
// exactly one token, and End repeats once the text is used up.
class VdfReader {
public:
    explicit VdfReader(std::string_view text) : text_(text) {}

    // A bare word runs until a blank, a brace or a quote. For example, abc"d" yields abc and then
    // d as two tokens.
    VdfToken Next() {
        SkipBlanksAndComments();
        if (pos_ >= text_.size()) {
            return {};
        }
        const char c = text_[pos_];
        if (c == '{' || c == '}') {
            ++pos_;
            return {c == '{' ? VdfToken::Open : VdfToken::Close, {}};
        }
        if (c == '"') {
            return Quoted();
        }
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !IsBlank(text_[pos_]) && text_[pos_] != '{' &&
               text_[pos_] != '}' && text_[pos_] != '"') {
            ++pos_;
        }
        std::string word(text_.substr(start, pos_ - start));
        // "[$WIN32]" after a value says on which systems it applies.
        const bool condition = word.size() >= 2 && word.front() == '[' && word.back() == ']';
        return {condition ? VdfToken::Condition : VdfToken::Text, std::move(word)};
    }

private:
    // A "//" comment runs to the end of its line. A comment on the last line without a newline
    // ends the text.
    void SkipBlanksAndComments() {
        while (pos_ < text_.size()) {
            if (IsBlank(text_[pos_])) {
                ++pos_;
            } else if (text_.substr(pos_, 2) == "//") {
                const std::size_t end = text_.find('\n', pos_);
                pos_ = end == std::string_view::npos ? text_.size() : end + 1;
            } else {
                return;
            }
        }
    }

    // Unknown escapes keep their backslash, so \q stays \q. A backslash as the final byte is kept
    // literally, and the string then counts as cut off.
    VdfToken Quoted() {
        std::string out;
        for (++pos_; pos_ < text_.size(); ++pos_) {
            const char c = text_[pos_];
            if (c == '"') {
                ++pos_;
                return {VdfToken::Text, std::move(out)};
            }
            if (c == '\\' && pos_ + 1 < text_.size()) {
                const char e = text_[++pos_];
                switch (e) {
                case '\\':
                case '"':
                    out += e;
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                default:
                    out += '\\';
                    out += e;
                }
                continue;
            }
            out += c;
        }
        // Cut off inside a string: what it held cannot be trusted.
        return {};
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

} // namespace

// Each text token is read as a key, and the next text token is its value. An opening or closing
// brace drops a pending key, so a block's name is never taken as a value. Condition tokens are
// skipped without breaking the pairing. An unmatched closing brace ends the read. For example,
// "libraryfolders" { "0" "/games" } yields /games, because "0" is all digits at depth 1.
std::vector<std::string> VdfPathValues(std::string_view text) {
    std::vector<std::string> found;
    VdfReader reader(text);
    std::optional<std::string> key;
    int depth = 0;
    for (VdfToken t = reader.Next(); t.kind != VdfToken::End; t = reader.Next()) {
        switch (t.kind) {
        case VdfToken::Open:
            ++depth;
            key.reset();
            break;
        case VdfToken::Close:
            if (--depth < 0) {
                return found;
            }
            key.reset();
            break;
        case VdfToken::Condition:
            break;
        case VdfToken::Text:
            if (!key) {
                key = std::move(t.text);
                break;
            }
            if (EqualIgnoringCase(*key, "path") ||
                (depth == 1 && AllDigits(*key) && !t.text.empty() && t.text.front() == '/')) {
                found.push_back(std::move(t.text));
            }
            key.reset();
            break;
        case VdfToken::End:
            break;
        }
    }
    return found;
}

std::vector<std::string> YamlPrefixValues(std::string_view text) {
    std::vector<std::string> found;
    constexpr std::string_view kKey = "prefix:";
    // Lines are split at '\n' only. A '\r' left at the end is removed as a blank by the trimming
    // below.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        while (!line.empty() && IsBlank(line.front())) {
            line.remove_prefix(1);
        }
        if (line.substr(0, kKey.size()) != kKey) {
            continue;
        }
        line.remove_prefix(kKey.size());
        while (!line.empty() && IsBlank(line.front())) {
            line.remove_prefix(1);
        }
        while (!line.empty() && IsBlank(line.back())) {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            continue;
        }
        std::string value;
        // Double quotes undo \t and \n, and any other escaped byte is kept without its backslash,
        // so \" gives ". Anything after the closing quote is ignored, and an unclosed quote skips
        // the line.
        if (line.front() == '"') {
            bool closed = false;
            for (std::size_t i = 1; i < line.size(); ++i) {
                if (line[i] == '"') {
                    closed = true;
                    break;
                }
                if (line[i] == '\\' && i + 1 < line.size()) {
                    const char e = line[++i];
                    value += e == 't' ? '\t' : e == 'n' ? '\n' : e;
                    continue;
                }
                value += line[i];
            }
            if (!closed) {
                continue;
            }
        } else if (line.front() == '\'') {
            bool closed = false;
            for (std::size_t i = 1; i < line.size(); ++i) {
                if (line[i] == '\'') {
                    if (i + 1 < line.size() && line[i + 1] == '\'') {
                        value += '\'';
                        ++i;
                        continue;
                    }
                    closed = true;
                    break;
                }
                value += line[i];
            }
            if (!closed) {
                continue;
            }
        } else {
            if (line.front() == '|' || line.front() == '>') {
                continue; // a block scalar: Lutris never writes a path that way
            }
            // A comment starts at a # after a blank.
            for (std::size_t i = 1; i < line.size(); ++i) {
                if (line[i] == '#' && IsBlank(line[i - 1])) {
                    line = line.substr(0, i);
                    break;
                }
            }
            while (!line.empty() && IsBlank(line.back())) {
                line.remove_suffix(1);
            }
            value = std::string(line);
        }
        // A quoted empty value, such as "", is dropped just like a missing one.
        if (!value.empty()) {
            found.push_back(std::move(value));
        }
    }
    return found;
}

namespace {

// Reads exactly four hex digits of either case at at, for example "00e9" gives 0xE9. It returns
// nullopt when fewer than four bytes remain or any digit is not hex.
std::optional<std::uint32_t> Hex4(std::string_view text, std::size_t at) {
    if (at + 4 > text.size()) {
        return std::nullopt;
    }
    std::uint32_t v = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        v <<= 4;
        if (c >= '0' && c <= '9') {
            v |= static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            v |= static_cast<std::uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            v |= static_cast<std::uint32_t>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
    }
    return v;
}

// The JSON string starting at the quote text[pos]; pos ends after its closing
// quote. nullopt for a string cut short or holding a bad escape.
std::optional<std::string> JsonString(std::string_view text, std::size_t& pos) {
    std::string out;
    for (++pos; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '"') {
            ++pos;
            return out;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++pos >= text.size()) {
            return std::nullopt;
        }
        switch (text[pos]) {
        case '"':
        case '\\':
        case '/':
            out += text[pos];
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            std::optional<std::uint32_t> cp = Hex4(text, pos + 1);
            if (!cp) {
                return std::nullopt;
            }
            // This leaves pos on the last hex digit, so the loop's ++pos moves past it, and the
            // pair check looks at pos + 1.
            pos += 4;
            if (*cp >= 0xD800 && *cp < 0xDC00 && text.substr(pos + 1, 2) == "\\u") {
                const std::optional<std::uint32_t> low = Hex4(text, pos + 3);
                if (low && *low >= 0xDC00 && *low < 0xE000) {
                    *cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
                    pos += 6;
                }
            }
            if (*cp >= 0xD800 && *cp < 0xE000) {
                return std::nullopt; // a lone surrogate names no character
            }
            AppendUtf8(out, *cp);
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void SkipJsonBlanks(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && IsBlank(text[pos])) {
        ++pos;
    }
}

} // namespace

// Only string values are taken. A key whose value is a number, object or array is passed over, and
// scanning goes on inside it. A string that cannot be read ends the search with the values found
// so far.
std::vector<std::string> JsonStringValues(std::string_view text, std::string_view key) {
    std::vector<std::string> found;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] != '"') {
            ++pos;
            continue;
        }
        // Every string is read whole, so a quote inside one never starts another.
        const std::optional<std::string> word = JsonString(text, pos);
        if (!word) {
            return found;
        }
        SkipJsonBlanks(text, pos);
        if (pos >= text.size() || text[pos] != ':' || *word != key) {
            continue;
        }
        ++pos;
        SkipJsonBlanks(text, pos);
        if (pos < text.size() && text[pos] == '"') {
            const std::optional<std::string> value = JsonString(text, pos);
            if (!value) {
                return found;
            }
            found.push_back(*value);
        }
    }
    return found;
}

} // namespace velmoria::games
