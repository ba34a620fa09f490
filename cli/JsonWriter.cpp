#include "cli/JsonWriter.h"

#include "document/Cp1252Utf8.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace velmoria::cli {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// What one byte becomes inside a JSON string: at most six bytes ("\u0081"),
// kept in eight so that one fixed-size copy writes any of them.
struct Piece {
    char text[7];
    unsigned char size;
};

// Control characters are escaped, those of C1 too: JSON would take them
// raw, but a terminal that shows the output would act on them.
bool Escaped(char32_t c) {
    return c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0);
}

Piece EscapeOf(char32_t c) {
    Piece p{};
    const auto set = [&p](std::string_view text) {
        std::memcpy(p.text, text.data(), text.size());
        p.size = static_cast<unsigned char>(text.size());
    };
    switch (c) {
    case '"':
        set("\\\"");
        break;
    case '\\':
        set("\\\\");
        break;
    case '\b':
        set("\\b");
        break;
    case '\f':
        set("\\f");
        break;
    case '\n':
        set("\\n");
        break;
    case '\r':
        set("\\r");
        break;
    case '\t':
        set("\\t");
        break;
    default: {
        const char text[] = {'\\', 'u', '0', '0', kHex[(c >> 4) & 15], kHex[c & 15]};
        set(std::string_view(text, sizeof text));
    }
    }
    return p;
}

const std::array<Piece, 256> kBytePieces = [] {
    std::array<Piece, 256> table{};
    for (std::size_t b = 0; b < table.size(); ++b) {
        const unsigned char byte = static_cast<unsigned char>(b);
        const char32_t c = Cp1252CodePoint(byte);
        if (Escaped(c) || c == '"' || c == '\\') {
            table[b] = EscapeOf(c);
        } else {
            const std::string utf8 =
                Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(&byte), 1));
            std::memcpy(table[b].text, utf8.data(), utf8.size());
            table[b].size = static_cast<unsigned char>(utf8.size());
        }
    }
    return table;
}();

constexpr std::size_t kBufferSize = std::size_t{1} << 17;

// Whether any of eight bytes needs more than a copy: 0x80 and up, below
// 0x20, 0x7f, the quote or the backslash. A lane's top bit is set for each.
inline bool AnySpecial(std::uint64_t x) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    const auto zeroLane = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    const std::uint64_t low = (x & ~kHighs) + (0x80 - 0x20) * kOnes; // top bit clear: below 0x20
    return ((x | ~low | zeroLane(x ^ ('"' * kOnes)) | zeroLane(x ^ ('\\' * kOnes)) |
             zeroLane(x ^ (0x7f * kOnes))) &
            kHighs) != 0;
}

} // namespace

JsonWriter::JsonWriter(std::ostream& out, int indent)
    : out_(out), indent_(indent), buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)),
      capacity_(kBufferSize) {}

void JsonWriter::Drain() {
    out_.write(buffer_.get(), static_cast<std::streamsize>(used_));
    used_ = 0;
}

char* JsonWriter::MakeRoom(std::size_t n) {
    Drain();
    if (n > capacity_) {
        // One string longer than the buffer: the buffer grows to it, so
        // memory follows the longest line, not the whole save.
        buffer_ = std::make_unique_for_overwrite<char[]>(n);
        capacity_ = n;
    }
    return buffer_.get();
}

void JsonWriter::Put(std::string_view text) {
    std::memcpy(Room(text.size()), text.data(), text.size());
    used_ += text.size();
}

char* PutJsonBytes(char* at, std::string_view bytes) {
    *at++ = '"';
    at = PutJsonEscaped(at, bytes);
    *at++ = '"';
    return at;
}

char* PutJsonEscaped(char* at, std::string_view bytes) {
    // Every byte's piece is copied whole; only its own bytes are kept.
    static_assert(sizeof(Piece) == 8, "JsonBytesRoom counts eight bytes a piece");
    // Eight bytes at a time while none of them needs escaping or converting,
    // as in most names and values; then byte by byte.
    std::size_t i = 0;
    for (std::uint64_t x; i + 8 <= bytes.size(); i += 8) {
        std::memcpy(&x, bytes.data() + i, 8);
        if (AnySpecial(x)) {
            break;
        }
        std::memcpy(at, &x, 8);
        at += 8;
    }
    if (i < bytes.size() && i + 8 > bytes.size() && bytes.size() >= 8) {
        // Fewer than eight left after clean ones: the last eight, overlapping
        // bytes already copied, which are copied again as the same bytes.
        const std::size_t last = bytes.size() - 8;
        std::uint64_t x;
        std::memcpy(&x, bytes.data() + last, 8);
        if (!AnySpecial(x)) {
            std::memcpy(at - (i - last), &x, 8);
            at += bytes.size() - i;
            i = bytes.size();
        }
    }
    if (bytes.size() >= 4 && bytes.size() < 8) {
        // Four to seven bytes as two fours that overlap, tested together:
        // each four stands in both halves, so no lane holds a byte not in it.
        std::uint32_t head;
        std::uint32_t tail;
        std::memcpy(&head, bytes.data(), 4);
        std::memcpy(&tail, bytes.data() + bytes.size() - 4, 4);
        if (!AnySpecial(head | (std::uint64_t{tail} << 32))) {
            std::memcpy(at, &head, 4);
            std::memcpy(at + bytes.size() - 4, &tail, 4);
            at += bytes.size();
            i = bytes.size();
        }
    }
    for (; i < bytes.size(); ++i) {
        const char b = bytes[i];
        const Piece& p = kBytePieces[static_cast<unsigned char>(b)];
        if (p.size == 1) {
            *at++ = b;
        } else {
            std::memcpy(at, &p, sizeof p);
            at += p.size;
        }
    }
    return at;
}

void JsonWriter::Bytes(std::string_view bytes) {
    BeforeValue();
    char* const start = Room(JsonBytesRoom(bytes.size()));
    used_ += static_cast<std::size_t>(PutJsonBytes(start, bytes) - start);
}

void JsonWriter::Text(std::string_view utf8) {
    BeforeValue();
    PutText(utf8);
}

void JsonWriter::PutText(std::string_view utf8) {
    char* at = Room(utf8.size() * sizeof(Piece) + 2);
    char* const start = at;
    *at++ = '"';
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        const unsigned char next =
            i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
        Piece p;
        if (c == 0xc2 && next >= 0x80 && next < 0xa0) {
            p = EscapeOf(next); // U+0080 to U+009F are C2 80 to C2 9F
            ++i;
        } else if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') {
            p = EscapeOf(c);
        } else {
            *at++ = static_cast<char>(c);
            continue;
        }
        std::memcpy(at, p.text, p.size);
        at += p.size;
    }
    *at++ = '"';
    used_ += static_cast<std::size_t>(at - start);
}

void JsonWriter::Boolean(bool b) {
    BeforeValue();
    Put(b ? "true" : "false");
}

void JsonWriter::Null() {
    BeforeValue();
    Put("null");
}

void JsonWriter::Finish() {
    Put("\n");
    Drain();
}

} // namespace velmoria::cli
