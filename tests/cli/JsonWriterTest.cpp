// The streaming JSON writer on its own: its escaping for every code point
// and every byte, read back by an independent parser, and its layouts.

#include "cli/JsonWriter.h"

#include "document/Cp1252Utf8.h"

#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

using velmoria::cli::JsonWriter;

namespace {

// Encodes c by its range as one to four UTF-8 bytes. For example, U+00E9 gives 0xC0|3 and then
// 0x80|0x29, that is C3 A9. Surrogates are not rejected here, so callers skip them.
std::string Utf8Of(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Runs write on a writer over a string stream and calls Finish before reading the text back. An
// indent of 4 is used unless a case gives another.
std::string Written(const std::function<void(JsonWriter&)>& write, int indent = 4) {
    std::ostringstream out;
    JsonWriter json(out, indent);
    write(json);
    json.Finish();
    return out.str();
}

// No byte in the output that a terminal acts on: control characters, C0
// and C1, appear only escaped.
void ExpectNoRawControls(const std::string& text) {
    // A newline is allowed, as the layout uses it between lines. Every other C0 byte and DEL
    // counts as raw.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        ASSERT_FALSE((c < 0x20 && c != '\n') || c == 0x7f) << "raw byte " << int{c} << " at " << i;
        // C1 controls U+0080 to U+009F are encoded as C2 80 to C2 9F in UTF-8. So a 0xC2 followed
        // by a byte below 0xA0 is an unescaped C1 control.
        ASSERT_FALSE(c == 0xc2 && i + 1 < text.size() &&
                     static_cast<unsigned char>(text[i + 1]) < 0xa0)
            << "raw C1 control at " << i;
    }
}

TEST(JsonWriter, EveryCodePointOfTextReadsBackTheSame) {
    std::vector<std::string> expected;
    const std::string text = Written([&](JsonWriter& json) {
        json.BeginArray();
        // This writes 1,112,064 strings, all of U+0000 to U+10FFFF less the 2048 surrogates. Each
        // string puts the character between an "a" and a quote, which must itself be escaped.
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) {
                continue; // no UTF-8 form
            }
            // Each alone and between others, where a missed escape would
            // swallow or split its neighbours.
            expected.push_back("a" + Utf8Of(c) + "\"");
            json.Text(expected.back());
        }
        json.EndArray();
    });
    ExpectNoRawControls(text);
    const nlohmann::json parsed = nlohmann::json::parse(text);
    ASSERT_EQ(parsed.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(parsed[i].get<std::string>(), expected[i]) << i;
    }
}

TEST(JsonWriter, EveryByteReadsBackAsItsOneCharacter) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    const std::string text = Written([&](JsonWriter& json) {
        // The output holds 257 strings: all 256 bytes as one string, and then each byte on its
        // own. Each must match Cp1252ToUtf8 of the same bytes.
        json.BeginArray(true);
        json.Bytes(all);
        for (int b = 0; b < 256; ++b) {
            json.Bytes(std::string(1, static_cast<char>(b)));
        }
        json.EndArray();
    });
    ExpectNoRawControls(text);
    const nlohmann::json parsed = nlohmann::json::parse(text);
    ASSERT_EQ(parsed.size(), 257u);
    EXPECT_EQ(parsed[0].get<std::string>(), velmoria::Cp1252ToUtf8(all));
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(parsed[static_cast<std::size_t>(b) + 1].get<std::string>(),
                  velmoria::Cp1252ToUtf8(std::string(1, static_cast<char>(b))))
            << b;
    }
}

// Runs of plain bytes are copied eight at a time: a byte that needs more,
// at any place in strings of any length, must still be found.
TEST(JsonWriter, ABytePlacedAnywhereInPlainTextReadsBack) {
    const std::string plain = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    // This covers 8 special bytes in every position of every prefix of the 40-byte plain text,
    // 6560 strings in all. A special byte therefore lands both inside the eight-byte runs and in
    // the tail that follows them.
    for (const char special : {'"', '\\', '\x01', '\x7f', '\x80', '\x81', '\xe9', '\xff'}) {
        for (std::size_t length = 1; length <= plain.size(); ++length) {
            for (std::size_t at = 0; at < length; ++at) {
                std::string bytes = plain.substr(0, length);
                bytes[at] = special;
                const std::string text = Written([&](JsonWriter& json) {
                    json.BeginArray(true);
                    json.Bytes(bytes);
                    json.EndArray();
                });
                ASSERT_EQ(nlohmann::json::parse(text)[0].get<std::string>(),
                          velmoria::Cp1252ToUtf8(bytes))
                    << "byte " << int{static_cast<unsigned char>(special)} << " at " << at << " of "
                    << length;
            }
        }
    }
}

TEST(JsonWriter, ALongStringLargerThanTheBufferIsWrittenWhole) {
    // 3 << 20 is 3,145,728 bytes of 0x80. The strings before and after check that the long value
    // neither spills into nor swallows its neighbours.
    const std::string big(3 << 20, '\x80');
    const std::string text = Written([&](JsonWriter& json) {
        json.BeginArray();
        json.Text("before");
        json.Bytes(big);
        json.Text("after");
        json.EndArray();
    });
    const nlohmann::json parsed = nlohmann::json::parse(text);
    ASSERT_EQ(parsed.size(), 3u);
    EXPECT_EQ(parsed[0], "before");
    EXPECT_EQ(parsed[1].get<std::string>().size(), big.size() * 3); // U+20AC is three bytes
    EXPECT_EQ(parsed[2], "after");
}

TEST(JsonWriter, LaysOutIndentedAndCompactContainers) {
    struct Case {
        const char* what;
        int indent;
        std::function<void(JsonWriter&)> write;
        std::string expected;
    };
    // At indent 4, each member goes on its own line and a closing bracket sits at its parent's
    // indent. An empty container still breaks its line, as "[\n]". Indent 0 keeps the line breaks
    // but drops the spaces. A container begun with true has no spaces or line breaks inside, and
    // an array nested within it is compact as well. Every document ends with a newline.
    const std::vector<Case> cases = {
        {"an empty array", 4,
         [](JsonWriter& j) {
             j.BeginArray();
             j.EndArray();
         },
         "[\n]\n"},
        {"an empty object within one", 4,
         [](JsonWriter& j) {
             j.BeginObject();
             j.Key("list");
             j.BeginArray();
             j.EndArray();
             j.EndObject();
         },
         "{\n    \"list\": [\n    ]\n}\n"},
        {"members and items", 4,
         [](JsonWriter& j) {
             j.BeginObject();
             j.Key("a");
             j.Integer(-7);
             j.Key("b");
             j.BeginArray();
             j.Boolean(true);
             j.Null();
             j.EndArray();
             j.EndObject();
         },
         "{\n    \"a\": -7,\n    \"b\": [\n        true,\n        null\n    ]\n}\n"},
        {"compact inside unindented", 0,
         [](JsonWriter& j) {
             j.BeginObject();
             j.Key("x");
             j.BeginObject(true);
             j.Key("k");
             j.Bytes("v");
             j.Key("n");
             j.BeginArray();
             j.Integer(1);
             j.Integer(2);
             j.EndArray();
             j.EndObject();
             j.Key("e");
             j.BeginArray(true);
             j.EndArray();
             j.EndObject();
         },
         "{\n\"x\": {\"k\":\"v\",\"n\":[1,2]},\n\"e\": []\n}\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Written(c.write, c.indent), c.expected) << c.what;
    }
}

} // namespace
