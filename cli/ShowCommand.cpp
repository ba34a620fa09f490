#include "cli/CommandSupport.h"
#include "cli/TextEscapes.h"
#include "document/LevelTable.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmoria::cli {
namespace {

// The document is written as the file is read, each entry as its line
// comes: neither the file nor a tree of it is held, so a save of millions of
// entries takes no more memory than a few of its lines.
void PrintDocumentJson(std::ostream& out, const std::string& path) {
    SaveDocument doc;
    // The layout scripts already read: one member a line, one entry a line.
    JsonWriter json(out, 0);
    bool headed = false;
    auto head = [&] {
        json.BeginObject();
        json.Key("saveName");
        json.Bytes(doc.SaveName());
        json.Key("level");
        json.BeginObject(true);
        json.Key("code");
        json.Bytes(doc.LevelCodeAsRead());
        json.Key("index");
        json.Integer(doc.LevelIndex());
        json.Key("title");
        if (doc.LevelIndex() < 0) {
            json.Null();
        } else {
            json.Text(LevelTitles[static_cast<std::size_t>(doc.LevelIndex())]);
        }
        json.EndObject();
        json.Key("headerLines");
        json.BeginArray(true);
        for (const std::string& line : doc.HeaderLines()) {
            json.Bytes(line);
        }
        json.EndArray();
        json.Key("entries");
        json.BeginArray();
        headed = true;
    };
    // The table's name is copied: the piece of the file it lies in is read
    // over before its last entry comes.
    std::string table;
    NodeId k = 0;
    doc.VisitOnOpen([&](const EntryLineView& entry) {
        if (!headed) {
            head();
        }
        if (entry.isTable) {
            table.assign(entry.name);
        }
        const std::string_view tableName = table;
        WriteEntryJson(json, entry.isChild ? &tableName : nullptr, entry.name, entry.value,
                       KindOf(entry.isTable, entry.isChild, !entry.value.empty()), FileLineOf(k++),
                       true);
    });
    doc.MapOnOpen();
    OpenOrFail(doc, path, kExitFailed, EntryAccess::Found);
    if (!headed) {
        head();
    }
    json.EndArray();
    json.EndObject();
    json.Finish();
}

// Bytes that may call for quoting: control characters, the quote, and the
// blank (which only matters in " = " or at either end).
constexpr std::array<bool, 256> kWatched = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c) {
        t[static_cast<std::size_t>(c)] = true;
    }
    t[0x7f] = t['"'] = t[' '] = true;
    return t;
}();

// A quick test that lets most names and values through untouched;
// ListedText makes the final choice. Eight bytes at a time: a byte below
// 0x20 or equal to one of the others sets the top bit of its lane.
bool NeedsListing(std::string_view text) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    auto zeroLane = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighs; };
    auto watched = [&](const char* at) {
        std::uint64_t x;
        std::memcpy(&x, at, 8);
        // Bytes of 0x80 and up are never watched: their lanes are masked off.
        const std::uint64_t low = (x | kHighs) - 0x20 * kOnes; // top bit clear: below 0x20
        const std::uint64_t hits = (~low & kHighs) | zeroLane(x ^ (' ' * kOnes)) |
                                   zeroLane(x ^ ('"' * kOnes)) | zeroLane(x ^ (0x7f * kOnes));
        return (hits & ~x & kHighs) != 0;
    };
#if defined(__SSE2__)
    // Most lines are a few dozen bytes: sixteen at a time, the last sixteen
    // overlapping bytes already tested.
    if (text.size() >= 16) {
        auto watched16 = [](const char* at) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            // Signed, bytes of 0x80 and up are below zero: not watched.
            const __m128i control = _mm_andnot_si128(_mm_cmplt_epi8(c, _mm_setzero_si128()),
                                                     _mm_cmplt_epi8(c, _mm_set1_epi8(0x20)));
            const __m128i other = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8(' ')),
                                                            _mm_cmpeq_epi8(c, _mm_set1_epi8('"'))),
                                               _mm_cmpeq_epi8(c, _mm_set1_epi8(0x7f)));
            return _mm_movemask_epi8(_mm_or_si128(control, other)) != 0;
        };
        for (std::size_t i = 0; i + 16 < text.size(); i += 16) {
            if (watched16(text.data() + i)) {
                return true;
            }
        }
        return watched16(text.data() + text.size() - 16);
    }
#endif
    if (text.size() < 8) {
        for (const char c : text) {
            if (kWatched[static_cast<unsigned char>(c)]) {
                return true;
            }
        }
        return false;
    }
    for (std::size_t i = 0; i + 8 < text.size(); i += 8) {
        if (watched(text.data() + i)) {
            return true;
        }
    }
    // The last eight bytes, overlapping bytes already tested: a byte tested
    // twice gives the same answer.
    return watched(text.data() + text.size() - 8);
}

// Copies n bytes. Names and values are mostly short, and the library's copy
// is a call through the dynamic linker's table per piece: up to 32 bytes go
// as two fixed-size copies that overlap, read and written within the n bytes.
inline void CopyShort(char* to, const char* from, std::size_t n) {
    if (n >= 16 && n <= 32) {
        std::memcpy(to, from, 16);
        std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8 && n < 16) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n < 4) {
        for (std::size_t i = 0; i < n; ++i) {
            to[i] = from[i];
        }
    } else {
        std::memcpy(to, from, n);
    }
}

// The listing's output: lines are copied in and written out whenever the
// buffer is nearly full. 128 KiB is two pipe loads and stays in the cache,
// where a larger one would cost a fresh page per 4 KiB written.
class ShowBuffer {
public:
    explicit ShowBuffer(std::ostream& out)
        : out_(out), data_(std::make_unique_for_overwrite<char[]>(kSize)) {}

    void Flush() {
        out_.write(data_.get(), static_cast<std::streamsize>(used_));
        used_ = 0;
    }

    void Append(std::string_view text) {
        if (text.size() > kSize - used_) {
            Flush();
            if (text.size() > kSize) {
                out_.write(text.data(), static_cast<std::streamsize>(text.size()));
                return;
            }
        }
        std::memcpy(data_.get() + used_, text.data(), text.size());
        used_ += text.size();
    }

    // An entry that needs no quoting: "  " for a child, the name, " = " and
    // the value when it has one, and the line's end.
    void AppendPlain(const EntryLineView& entry) {
        const std::size_t size = entry.name.size() + entry.value.size() + 6;
        if (size > kSize - used_) {
            Flush();
            if (size > kSize) {
                AppendPieces(entry);
                return;
            }
        }
        char* at = data_.get() + used_;
        if (entry.isChild) {
            std::memcpy(at, "  ", 2);
            at += 2;
        }
        CopyShort(at, entry.name.data(), entry.name.size());
        at += entry.name.size();
        if (!entry.value.empty()) {
            std::memcpy(at, " = ", 3);
            CopyShort(at + 3, entry.value.data(), entry.value.size());
            at += 3 + entry.value.size();
        }
        *at++ = '\n';
        used_ = static_cast<std::size_t>(at - data_.get());
    }

private:
    static constexpr std::size_t kSize = std::size_t{1} << 17;

    void AppendPieces(const EntryLineView& entry) {
        Append(entry.isChild ? "  " : "");
        Append(entry.name);
        if (!entry.value.empty()) {
            Append(" = ");
            Append(entry.value);
        }
        Append("\n");
    }

    std::ostream& out_;
    std::unique_ptr<char[]> data_;
    std::size_t used_ = 0;
};

} // namespace

int RunShow(CommandContext& ctx) {
    if (ctx.args.Has("--json")) {
        PrintDocumentJson(ctx.out, ctx.args.operands[0]);
        return kExitOk;
    }
    SaveDocument doc;
    // The save is read in pieces and each entry written as it is read: the
    // entries pass through one buffer small enough to stay in the cache, and
    // neither the file nor a tree of it is held; most need no quoting, which
    // one scan of their bytes tells, and are copied into the buffer as read.
    ShowBuffer buffer(ctx.out);
    bool headed = false;
    auto head = [&] {
        buffer.Append("Save name: " + ListedText(doc.SaveName(), false) + "\n");
        buffer.Append("Level: " + DescribeLevel(doc.LevelCodeAsRead(), doc.LevelIndex()) + "\n");
        headed = true;
    };
    doc.VisitOnOpen([&](const EntryLineView& entry) {
        if (!headed) {
            head();
        }
        // Name and value lie in the line as read: one test of it clears both.
        if (!NeedsListing(entry.line)) {
            buffer.AppendPlain(entry);
            return;
        }
        std::string line = entry.isChild ? "  " : "";
        line += NeedsListing(entry.name) ? ListedText(entry.name, true) : std::string(entry.name);
        if (!entry.value.empty()) {
            line += " = ";
            line += NeedsListing(entry.value) ? ListedText(entry.value, false)
                                              : std::string(entry.value);
        }
        line += '\n';
        buffer.Append(line);
    });
    doc.MapOnOpen();
    OpenOrFail(doc, ctx.args.operands[0], kExitFailed, EntryAccess::Found);
    if (!headed) {
        head();
    }
    buffer.Flush();
    return kExitOk;
}

} // namespace velmoria::cli
