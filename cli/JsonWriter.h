#pragma once
// JSON written as it is made: each value goes out when it is given, so a
// listing of millions of entries needs no more memory than one of them.
// Containers are laid out one member a line, indented, or compact on one
// line; nothing checks that keys and values alternate, the callers do.

#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace velmoria::cli {

// The room PutJsonBytes needs for n bytes: each byte's piece is copied whole.
constexpr std::size_t JsonBytesRoom(std::size_t n) {
    return n * 8 + 2;
}
// Writes bytes as JsonWriter::Bytes does, quotes included, at at (room for
// JsonBytesRoom(bytes.size())); returns the end of what it wrote.
char* PutJsonBytes(char* at, std::string_view bytes);
// The same without the quotes (room for 8 bytes a byte): each byte becomes
// what it becomes alone, so a long string can be written piece by piece.
char* PutJsonEscaped(char* at, std::string_view bytes);

class JsonWriter {
public:
    // indent blanks per level for containers not written compact.
    explicit JsonWriter(std::ostream& out, int indent = 4);
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    // A compact container writes all that is in it on one line.
    void BeginObject(bool compact = false) { Begin(true, compact, '{'); }
    void EndObject() { End('}'); }
    void BeginArray(bool compact = false) { Begin(false, compact, '['); }
    void EndArray() { End(']'); }

    // The next value is the member named key: a name of the tool's own, in
    // letters and digits, which needs no escaping.
    void Key(std::string_view key) {
        BeforeValue();
        // Inline, so that a key written as a literal is copied at a size known here.
        char* at = Room(key.size() + 4);
        at[0] = '"';
        std::memcpy(at + 1, key.data(), key.size());
        std::memcpy(at + 1 + key.size(), "\": ", 3);
        used_ += key.size() + (levels_.back().compact ? 3 : 4);
        afterKey_ = true;
    }

    // Bytes of a save or of a file name, one character per byte by the rule
    // of document/Cp1252Utf8.h: a script turns the text back into the bytes.
    void Bytes(std::string_view bytes);
    // Text that is UTF-8 already (level titles, times).
    void Text(std::string_view utf8);
    // A word of the tool's own ("valued", "moved"), printable ASCII without
    // quote or backslash: copied as it is.
    void Word(std::string_view word) {
        BeforeValue();
        char* at = Room(word.size() + 2);
        at[0] = '"';
        std::memcpy(at + 1, word.data(), word.size());
        at[word.size() + 1] = '"';
        used_ += word.size() + 2;
    }
    void Integer(std::int64_t n) {
        BeforeValue();
        char* at = Room(24);
        used_ += static_cast<std::size_t>(std::to_chars(at, at + 24, n).ptr - at);
    }
    void Boolean(bool b);
    void Null();

    // Ends the document with a line break and hands every byte to the stream.
    void Finish();
    // Hands what is written so far to the stream, for a caller that writes
    // there itself before the document goes on.
    void Flush() { Drain(); }

private:
    struct Level {
        bool object;
        bool compact;
        bool empty = true;
    };

    void BeforeValue() {
        if (afterKey_) {
            afterKey_ = false;
        } else if (!levels_.empty()) {
            Separate();
        }
    }
    void Separate() {
        Level& level = levels_.back();
        if (!level.empty) {
            Put(',');
        }
        level.empty = false;
        if (!level.compact) {
            Break(levels_.size());
        }
    }
    void Begin(bool object, bool compact, char open) {
        BeforeValue();
        Put(open);
        levels_.push_back({object, compact || (!levels_.empty() && levels_.back().compact)});
    }
    void End(char close) {
        const bool compact = levels_.back().compact;
        levels_.pop_back();
        if (!compact) {
            Break(levels_.size());
        }
        Put(close);
    }
    void Break(std::size_t depth) {
        const std::size_t blanks = depth * static_cast<std::size_t>(indent_);
        char* at = Room(blanks + 1);
        *at = '\n';
        std::memset(at + 1, ' ', blanks);
        used_ += blanks + 1;
    }
    // Room for n more bytes after what is held, writing that out first when
    // the buffer is too full.
    char* Room(std::size_t n) {
        return n <= capacity_ - used_ ? buffer_.get() + used_ : MakeRoom(n);
    }
    char* MakeRoom(std::size_t n);
    void Put(char c) { *Room(1) = c, ++used_; }
    void Put(std::string_view text);
    void PutText(std::string_view utf8);
    void Drain();

    std::ostream& out_;
    int indent_;
    std::vector<Level> levels_;
    bool afterKey_ = false;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
    std::size_t used_ = 0;
};

} // namespace velmoria::cli
