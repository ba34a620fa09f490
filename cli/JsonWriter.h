#pragma once
// JSON written as it is made: each value goes out when it is given, so a
// listing of millions of entries needs no more memory than one of them.
// Containers are laid out one member a line, indented, or compact on one
// line; nothing checks that keys and values alternate, the callers do.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace velmoria::cli {

class JsonWriter {
public:
    // indent blanks per level for containers not written compact.
    explicit JsonWriter(std::ostream& out, int indent = 4);
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    // A compact container writes all that is in it on one line.
    void BeginObject(bool compact = false);
    void EndObject();
    void BeginArray(bool compact = false);
    void EndArray();

    // The next value is the member named key (plain text, as Text).
    void Key(std::string_view key);

    // Bytes of a save or of a file name, one character per byte by the rule
    // of document/Cp1252Utf8.h: a script turns the text back into the bytes.
    void Bytes(std::string_view bytes);
    // Text that is UTF-8 already (the tool's own words, level titles).
    void Text(std::string_view utf8);
    void Integer(std::int64_t n);
    void Boolean(bool b);
    void Null();

    // Ends the document with a line break and hands every byte to the stream.
    void Finish();

private:
    struct Level {
        bool object;
        bool compact;
        bool empty = true;
    };

    void BeforeValue();
    void Begin(bool object, bool compact, char open);
    void End(char close);
    void Break(std::size_t depth);
    // Room for n more bytes at end_, writing out what is held when it is full.
    char* Room(std::size_t n);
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
