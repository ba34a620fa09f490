#include "cli/CommandSupport.h"
#include "cli/JsonWriter.h"
#include "cli/LineRunScan.h"
#include "cli/TextEscapes.h"
#include "document/LevelTable.h"

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace velmoria::cli {
namespace {

// A line longer than this goes out piece by piece rather than through the
// fixed-size copies, so the buffer need not grow with it.
constexpr std::size_t kLongLine = std::size_t{1} << 12;

// show's output, made in a buffer and handed whole to the stream whenever it
// is full: a few large writes in all. The save is read as it is listed, so
// neither the file nor a tree of it is held. A thread of its own writes one
// buffer while the next is made in another: a pipe takes bytes no faster
// than the listing makes them, and the two then overlap instead of taking
// turns. Only that thread writes to the stream while it runs.
class ShowOutput {
public:
    explicit ShowOutput(std::ostream& out) : out_(out) {
        for (auto& buffer : buffers_) {
            buffer = std::make_unique_for_overwrite<char[]>(kSize + kSlack);
        }
        data_ = buffers_[0].get();
    }
    ShowOutput(const ShowOutput&) = delete;
    ShowOutput& operator=(const ShowOutput&) = delete;
    // What was handed over is written; what was not (a failure cut the
    // listing short) is dropped.
    ~ShowOutput() {
        if (writer_.joinable()) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                stop_ = true;
            }
            changed_.notify_all();
            writer_.join();
        }
    }

    // Room for n bytes (n at most a long line's worth) and kSlack more
    // after them, which the copies below may write over; what is held goes
    // out first when there is not.
    char* Reserve(std::size_t n) {
        if (n > kSize - used_) {
            if (n > kSize) {
                throw std::logic_error("more room asked of show's buffer than it holds");
            }
            Flush();
        }
        return data_ + used_;
    }
    void Commit(const char* end) { used_ = static_cast<std::size_t>(end - data_); }

    void Append(std::string_view text) {
        if (text.size() > kSize - used_) {
            Flush();
            if (text.size() > kSize) {
                Written();
                out_.write(text.data(), static_cast<std::streamsize>(text.size()));
                return;
            }
        }
        std::memcpy(data_ + used_, text.data(), text.size());
        used_ += text.size();
    }

    // Hands what is held to the writer, once it is done with the buffer
    // before, and goes on in the other one.
    void Flush() {
        if (used_ == 0) {
            return;
        }
        if (!writer_.joinable()) {
            writer_ = std::thread([this] { Write(); });
        }
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return pending_ == nullptr; });
            pending_ = data_;
            pendingSize_ = used_;
        }
        changed_.notify_all();
        current_ = 1 - current_;
        data_ = buffers_[current_].get();
        used_ = 0;
    }

    // Every byte handed to the stream; it may be written to directly then.
    void Finish() {
        Flush();
        Written();
    }

    static constexpr std::size_t kSlack = 64;
    // Each buffer, and the most Reserve may be asked for: a piece the
    // standard output's own buffer lets through to the system at once.
    static constexpr std::size_t kSize = std::size_t{1} << 18;

private:
    void Written() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return pending_ == nullptr; });
    }

    void Write() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return pending_ != nullptr || stop_; });
            if (pending_ == nullptr) {
                return;
            }
            lock.unlock();
            out_.write(pending_, static_cast<std::streamsize>(pendingSize_));
            lock.lock();
            pending_ = nullptr;
            changed_.notify_all();
        }
    }

    std::ostream& out_;
    std::unique_ptr<char[]> buffers_[2];
    int current_ = 0;
    char* data_ = nullptr;
    std::size_t used_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    const char* pending_ = nullptr; // handed to the writer, not yet written
    std::size_t pendingSize_ = 0;
    bool stop_ = false;
    std::thread writer_;
};

// Copies n bytes to to and returns the end. Names and values are mostly
// short: up to 32 bytes go as two fixed-size copies of 16, reading and
// writing past the n bytes, where from has 32 bytes before readable (the
// run's end) and to has room for them (ShowOutput's slack).
inline char* CopyField(char* to, const char* from, std::size_t n, const char* readable) {
    if (n <= 32 && static_cast<std::size_t>(readable - from) >= 32) {
        std::memcpy(to, from, 16);
        std::memcpy(to + 16, from + 16, 16);
    } else {
        std::memcpy(to, from, n);
    }
    return to + n;
}

// Where the entries stand as the runs come: once a table line is seen,
// every other line lies in a table.
struct EntryWalk {
    bool inTable = false;

    struct Entry {
        std::string_view name;
        std::string_view value; // without one, empty where the line ends
        bool isTable;
        bool isChild;
    };
    Entry Step(std::string_view line, const RunLine& at) {
        const LineShape shape = ClassifyLine(line, at.firstBar, at.lastBar);
        // Views made directly: the shape lies within the line, and a
        // checked substr would cost a test a line.
        const char* const data = line.data();
        const std::size_t valueAt = shape.hasValue ? shape.nameLength + 1 : line.size();
        Entry e{std::string_view(data + shape.nameOffset, shape.nameLength),
                std::string_view(data + valueAt, line.size() - valueAt), shape.isTable,
                inTable && !shape.isTable};
        inTable = inTable || shape.isTable;
        return e;
    }
};

// The plain listing: "  " for an entry in a table, the name, " = " and the
// value when it has one. A line with no byte ListedText could quote is
// copied as it stands; the few others go through ListedText.
class Listing {
public:
    explicit Listing(ShowOutput& out) : out_(out) {}

    void Run(std::string_view run) {
        const char* const readable = run.data() + run.size();
        ForEachRunLine<CarefulBytes::Listing>(
            run, [&](const RunLine& at) __attribute__((always_inline)) {
                const std::string_view line(run.data() + at.start, at.length);
                const EntryWalk::Entry e = walk_.Step(line, at);
                if (at.careful || at.length > kLongLine) {
                    Careful(e);
                    return;
                }
                char* to = out_.Reserve(at.length + 6);
                if (e.isChild) {
                    std::memcpy(to, "  ", 2);
                    to += 2;
                }
                to = CopyField(to, e.name.data(), e.name.size(), readable);
                if (!e.value.empty()) {
                    std::memcpy(to, " = ", 3);
                    to = CopyField(to + 3, e.value.data(), e.value.size(), readable);
                }
                *to++ = '\n';
                out_.Commit(to);
            });
    }

private:
    void Careful(const EntryWalk::Entry& e) {
        out_.Append(e.isChild ? "  " : "");
        out_.Append(ListedText(e.name, true));
        if (!e.value.empty()) {
            out_.Append(" = ");
            out_.Append(ListedText(e.value, false));
        }
        out_.Append("\n");
    }

    ShowOutput& out_;
    EntryWalk walk_;
};

// A line number in decimal digits, counted up as the lines come rather
// than written anew for each.
class LineNumber {
public:
    explicit LineNumber(std::size_t first) {
        std::memset(digits_, '0', sizeof digits_);
        for (std::size_t n = first; n > 0 || start_ == kEnd; n /= 10) {
            digits_[--start_] = static_cast<char>('0' + n % 10);
        }
    }
    std::string_view Digits() const { return {digits_ + start_, kEnd - start_}; }
    // For CopyField: the digits are followed by bytes it may read.
    const char* Readable() const { return digits_ + sizeof digits_; }
    void Next() {
        std::size_t i = kEnd;
        while (digits_[--i] == '9') {
            digits_[i] = '0';
        }
        ++digits_[i]; // the zeros before the first digit stand ready
        start_ = i < start_ ? i : start_;
    }

private:
    static constexpr std::size_t kEnd = 24;
    char digits_[kEnd + 32];
    std::size_t start_ = kEnd;
};

// The entries of show --json, one compact object a line as JsonWriter lays
// out an array at indent 0 ("\n" before the first, ",\n" before the
// others): a line without a byte JSON escapes has its name and value copied
// as they stand, the others escaped by JsonWriter's table of bytes.
class JsonEntries {
public:
    explicit JsonEntries(ShowOutput& out) : out_(out) {}

    void Run(std::string_view run) {
        const char* const readable = run.data() + run.size();
        ForEachRunLine<CarefulBytes::Json>(
            run, [&](const RunLine& at) __attribute__((always_inline)) {
                const std::string_view line(run.data() + at.start, at.length);
                const EntryWalk::Entry e = walk_.Step(line, at);
                if (e.isTable) {
                    // The name of the table its entries tell, as a JSON string,
                    // and room for CopyField to read past it.
                    table_.resize(JsonBytesRoom(e.name.size()) + 32);
                    tableSize_ = static_cast<std::size_t>(PutJsonBytes(table_.data(), e.name) -
                                                          table_.data());
                }
                const std::string_view table = e.isChild
                                                   ? std::string_view(table_.data(), tableSize_)
                                                   : std::string_view(kNull, 4);
                const char* const tableReadable =
                    e.isChild ? table_.data() + table_.size() : kNull + sizeof kNull;
                const std::string_view head =
                    kHeads[static_cast<int>(KindOf(e.isTable, e.isChild, !e.value.empty()))];
                const std::string_view digits = line_.Digits();
                // A long table name (up to eight bytes a byte as JSON) sends
                // its entries the long way too.
                if (at.length > kLongLine || table.size() > JsonBytesRoom(kLongLine)) {
                    Long(head, table, e, at.careful);
                } else {
                    char* to = out_.Reserve(kFixed + digits.size() + table.size() +
                                            2 * JsonBytesRoom(at.length));
                    std::memcpy(to, first_ ? "\n" : ",\n", 2);
                    to += first_ ? 1 : 2;
                    std::memcpy(to, head.data(), sizeof kHeadBytes[0]);
                    to =
                        CopyField(to + head.size(), digits.data(), digits.size(), line_.Readable());
                    if (!at.careful) {
                        std::memcpy(to, ",\"name\":\"", 9);
                        to = CopyField(to + 9, e.name.data(), e.name.size(), readable);
                        std::memcpy(to, "\",\"table\":", 10);
                        to = CopyField(to + 10, table.data(), table.size(), tableReadable);
                        std::memcpy(to, ",\"value\":\"", 10);
                        to = CopyField(to + 10, e.value.data(), e.value.size(), readable);
                        std::memcpy(to, "\"}", 2);
                        to += 2;
                    } else {
                        std::memcpy(to, ",\"name\":", 8);
                        to = PutJsonBytes(to + 8, e.name);
                        std::memcpy(to, ",\"table\":", 9);
                        to = CopyField(to + 9, table.data(), table.size(), tableReadable);
                        std::memcpy(to, ",\"value\":", 9);
                        to = PutJsonBytes(to + 9, e.value);
                        *to++ = '}';
                    }
                    out_.Commit(to);
                }
                first_ = false;
                line_.Next();
            });
    }

private:
    // "{", kind and line up to its number; the kinds in EntryKind's order,
    // each in 32 bytes, copied whole.
    static constexpr char kHeadBytes[3][32] = {
        "{\"kind\":\"table\",\"line\":", "{\"kind\":\"valued\",\"line\":",
        "{\"kind\":\"plain\",\"line\":"};
    static constexpr std::string_view kHeads[] = {kHeadBytes[0], kHeadBytes[1], kHeadBytes[2]};
    static constexpr char kNull[40] = "null";
    // The most a line holds besides its number, table and fields.
    static constexpr std::size_t kFixed = 2 + 24 + 9 + 10 + 10 + 2;
    static_assert(kFixed + 24 + 3 * JsonBytesRoom(kLongLine) <= ShowOutput::kSize,
                  "a line's reservation fits in the output's buffer");

    // A line too long for one reservation: its pieces one after another.
    void Long(std::string_view head, std::string_view table, const EntryWalk::Entry& e,
              bool careful) {
        out_.Append(first_ ? "\n" : ",\n");
        out_.Append(head);
        out_.Append(line_.Digits());
        out_.Append(",\"name\":");
        Field(e.name, careful);
        out_.Append(",\"table\":");
        out_.Append(table);
        out_.Append(",\"value\":");
        Field(e.value, careful);
        out_.Append("}");
    }
    void Field(std::string_view bytes, bool careful) {
        out_.Append("\"");
        if (!careful) {
            out_.Append(bytes);
        } else {
            constexpr std::size_t kPiece = kLongLine;
            for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
                char* to = out_.Reserve(8 * kPiece);
                out_.Commit(PutJsonEscaped(to, bytes.substr(at, kPiece)));
            }
        }
        out_.Append("\"");
    }

    ShowOutput& out_;
    EntryWalk walk_;
    std::string table_;
    std::size_t tableSize_ = 0;
    LineNumber line_{FileLineOf(0)};
    bool first_ = true;
};

// Opens the save (mapped, unless reading asks otherwise) and hands its entry lines to run as the
// open finds them, with head written once before the first run (the header is read by then), or
// after the open when the save has no entries.
template <class Head, class Run>
void ListOnOpen(SaveDocument& doc, const std::string& path, Head head, Run run) {
    bool headed = false;
    doc.VisitRunsOnOpen([&](std::string_view lines) {
        if (!headed) {
            head();
            headed = true;
        }
        run(lines);
    });
    OpenForScan(doc, path, ChosenScanReading());
    if (!headed) {
        head();
    }
}

void PrintDocumentJson(std::ostream& out, const std::string& path) {
    SaveDocument doc;
    // The layout scripts already read: one member a line, one entry a line.
    JsonWriter json(out, 0);
    ShowOutput entries(out);
    JsonEntries listing(entries);
    ListOnOpen(
        doc, path,
        [&] {
            WriteShowJsonHead(json, doc);
            // The entries go out beside the writer, which closes the array after them.
            json.Flush();
        },
        [&](std::string_view run) { listing.Run(run); });
    entries.Finish();
    json.EndArray();
    json.EndObject();
    json.Finish();
}

} // namespace

int RunShow(CommandContext& ctx) {
    if (ctx.args.Has("--json")) {
        PrintDocumentJson(ctx.out, ctx.args.operands[0]);
        return kExitOk;
    }
    SaveDocument doc;
    ShowOutput out(ctx.out);
    Listing listing(out);
    ListOnOpen(
        doc, ctx.args.operands[0],
        [&] {
            out.Append("Save name: " + ListedText(doc.SaveName(), false) + "\n");
            out.Append("Level: " + DescribeLevel(doc.LevelCodeAsRead(), doc.LevelIndex()) + "\n");
        },
        [&](std::string_view run) { listing.Run(run); });
    out.Finish();
    return kExitOk;
}

} // namespace velmoria::cli
