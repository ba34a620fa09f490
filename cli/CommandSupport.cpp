#include "cli/CommandSupport.h"

#include "cli/TextEscapes.h"
#include "cli/WideText.h"
#include "document/FileIdentity.h"
#include "document/LevelTable.h"
#include "document/SaveBackups.h"
#include "document/TypedText.h"
#include "platform/Process.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>

namespace velmoria::cli {
namespace {

bool IsStdio(const std::string& path) {
    return path == "-";
}

std::string MessageWithShownPath(std::string message, const std::string& path);

// A save named on the command line, or standard input for "-": one stream,
// naming it twice would read it once.
class Input {
public:
    // A named file must be a regular one under the size limit, by the
    // core's one open check (no FIFO waited on).
    Input(const std::string& path, int failStatus) : path_(path), failStatus_(failStatus) {
        if (IsStdio(path)) {
            size_ = platform::StandardInputFileSize();
            return;
        }
        try {
            file_ = OpenRegularForReading(PathFromArg(path), kMaxSaveSize, nullptr);
            size_ = file_.Size();
        } catch (const FileError& e) {
            throw CommandFailure(MessageWithShownPath(e.what(), path), failStatus);
        } catch (const platform::SystemError& e) {
            throw CommandFailure(FileErrorText("open", ShownPath(path), e.Text()), failStatus);
        }
    }
    // Up to room bytes, 0 at the end of the input.
    std::size_t ReadSome(char* into, std::size_t room) {
        std::size_t n = 0;
        try {
            n = file_ ? file_.ReadSome(into, room) : platform::ReadStandardInput(into, room);
        } catch (const platform::SystemError& e) {
            throw CommandFailure(FileErrorText("read", ShownPath(path_), e.Text()), failStatus_);
        }
        // A named file read from its start that ends before the size it had
        // when opened was cut short by another program meanwhile, as a
        // mapping would have told (platform::MappedFileWasCut).
        given_ += n;
        if (n == 0 && room > 0 && file_ && size_ && given_ < *size_) {
            throw CommandFailure(std::string(kCutWhileReadMessage), failStatus_);
        }
        return n;
    }
    // The size of a regular file; nothing for a pipe or a terminal.
    const std::optional<std::uint64_t>& RegularSize() const { return size_; }
    // A named file of that size, mapped; empty when it cannot be (standard
    // input, an empty file, a file system without mappings).
    ByteBuffer Mapped() const {
        if (!file_ || !size_ || *size_ == 0) {
            return {};
        }
        try {
            return ByteBuffer::MapFile(file_, static_cast<std::size_t>(*size_), 0);
        } catch (const platform::SystemError&) {
            return {};
        }
    }

private:
    std::string path_;
    int failStatus_;
    platform::File file_;
    std::optional<std::uint64_t> size_;
    std::uint64_t given_ = 0;
};

// The core names a file as its bytes; messages here show it escaped.
std::string MessageWithShownPath(std::string message, const std::string& path) {
    const std::string quoted = "\"" + path + "\"";
    if (const std::size_t at = message.find(quoted); at != std::string::npos) {
        std::string shown = "\"";
        shown += ShownPath(path);
        shown += '"';
        message.replace(at, quoted.size(), shown);
    }
    return message;
}

// Read into memory that is not zeroed first: a save of millions of entries
// is read in one go, and zeroing its pages would cost as much as the read.
template <class Read> ByteBuffer ReadAll(Read&& read, std::optional<std::uint64_t> size) {
    const bool sized = size && *size > 0;
    // In a 32-bit program a size_t holds no more than 4 GB - 1: a buffer one
    // byte past a save just under the limit, or twice one of 2 GB, would
    // wrap round to a tiny one. There is no memory for it either way.
    constexpr std::size_t kLargest = std::numeric_limits<std::size_t>::max();
    if (sized && *size >= std::uint64_t{kLargest}) {
        throw std::bad_alloc();
    }
    // One byte more than a regular file holds, so its end is seen in one read.
    ByteBuffer bytes(sized ? static_cast<std::size_t>(*size) + 1 : std::size_t{1} << 16);
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (bytes.size() > kLargest / 2) {
                throw std::bad_alloc();
            }
            ByteBuffer larger(bytes.size() * 2);
            std::memcpy(larger.data(), bytes.data(), got);
            bytes = std::move(larger);
        }
        const std::size_t n = read(bytes.data() + got, bytes.size() - got);
        if (n == 0) {
            break;
        }
        got += n;
    }
    bytes.Shrink(got);
    return bytes;
}

ByteBuffer ReadAll(Input& input) {
    return ReadAll([&](char* into, std::size_t room) { return input.ReadSome(into, room); },
                   input.RegularSize());
}

} // namespace

std::string ShownPath(const std::string& path) {
    return IsStdio(path) ? std::string("standard input") : VisiblePath(path);
}

std::filesystem::path PathFromArg(const std::string& arg) {
#ifdef _WIN32
    // The Windows entry carries each argument as WTF-8; the path is the
    // UTF-16 name the user gave, not its bytes in the ANSI code page.
    const std::u16string wide = Utf16FromWtf8(arg);
    return std::filesystem::path(std::wstring(wide.begin(), wide.end()));
#else
    return std::filesystem::path(arg);
#endif
}

std::string TextFromArg(const std::string& arg, [[maybe_unused]] std::string_view what) {
#ifdef _WIN32
    TypedBytes typed = Cp1252FromTyped(arg);
    if (typed.refused) {
        // Worded as the window words it, by the core's one rule.
        throw UsageError(std::string(what) + ": " + RefusalText(TypedField::Value, *typed.refused));
    }
    return std::move(typed.bytes);
#else
    return arg;
#endif
}

ByteBuffer ReadInputBytes(const std::string& path, int failStatus) {
    Input input(path, failStatus);
    return ReadAll(input);
}

ByteBuffer ReadOpenBytes(const platform::File& file, const std::string& path, int failStatus) {
    std::uint64_t at = 0;
    try {
        return ReadAll(
            [&](char* into, std::size_t room) {
                const std::size_t n = file.ReadAt(into, room, at);
                at += n;
                return n;
            },
            file.Size());
    } catch (const platform::SystemError& e) {
        throw CommandFailure(FileErrorText("read", ShownPath(path), e.Text()), failStatus);
    }
}

void ReadInputPieces(const std::string& path, const std::function<void(std::string_view)>& piece,
                     ScanReading reading, int failStatus) {
    Input input(path, failStatus);
    // Mapped, the bytes are looked at where the system holds them.
    if (const ByteBuffer mapped = reading == ScanReading::Mapped ? input.Mapped() : ByteBuffer();
        !mapped.empty()) {
        const std::string_view bytes = mapped;
        for (std::size_t at = 0; at < bytes.size(); at += kInputPieceSize) {
            piece(bytes.substr(at, kInputPieceSize));
        }
        return;
    }
    const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kInputPieceSize);
    while (const std::size_t n = input.ReadSome(buffer.get(), kInputPieceSize)) {
        piece(std::string_view(buffer.get(), n));
    }
}

void OpenOrFail(SaveDocument& doc, const std::string& path, int failStatus, EntryAccess access) {
    OpenResult result = OpenResult::Refused;
    if (!IsStdio(path)) {
        // Through the core's own open, which remembers which file it read so
        // that a save writes that file and no other: the name's bytes as
        // given, whatever their encoding.
        try {
            result = doc.Open(PathFromArg(path), access);
        } catch (const FileError& e) {
            throw CommandFailure(MessageWithShownPath(e.what(), path), failStatus);
        }
    } else {
        Input input(path, failStatus);
        try {
            if (const std::optional<std::uint64_t> size = input.RegularSize()) {
                result = doc.OpenStream(
                    [&](char* into, std::size_t room) { return input.ReadSome(into, room); }, *size,
                    ShownPath(path), access);
            } else {
                // A pipe or a terminal: no size to go by.
                result = doc.OpenBytes(ReadAll(input), access);
            }
        } catch (const FileError& e) {
            throw CommandFailure(e.what(), failStatus);
        }
    }
    if (result == OpenResult::Refused) {
        throw CommandFailure(ShownPath(path) + ": " + std::string(kRefusedMessage), failStatus);
    }
}

void OpenForScan(SaveDocument& doc, const std::string& path, ScanReading reading) {
    if (reading == ScanReading::Mapped || IsStdio(path)) {
        if (reading == ScanReading::Mapped) {
            doc.MapOnOpen();
        }
        OpenOrFail(doc, path, kExitFailed, EntryAccess::Found);
        return;
    }
    // Read through the core's one reused buffer; the file is opened here so
    // that the read can tell a file cut short (Input::ReadSome).
    Input input(path, kExitFailed);
    OpenResult result = OpenResult::Refused;
    try {
        result =
            doc.OpenStream([&](char* into, std::size_t room) { return input.ReadSome(into, room); },
                           input.RegularSize().value_or(0), ShownPath(path), EntryAccess::Found);
    } catch (const FileError& e) {
        throw CommandFailure(e.what(), kExitFailed);
    }
    if (result == OpenResult::Refused) {
        throw CommandFailure(ShownPath(path) + ": " + std::string(kRefusedMessage), kExitFailed);
    }
}

std::string WriteSaveTo(SaveDocument& doc, const std::string& path, std::ostream& out,
                        const ReplaceOptions& options) {
    if (doc.LevelIndex() < 0) {
        throw CommandFailure(std::string(kNoLevelMessage));
    }
    if (IsStdio(path)) {
        doc.Compose([&out](std::string_view chunk) {
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        });
        return {};
    }
    try {
        return doc.Save(PathFromArg(path), options);
    } catch (const FileError& e) {
        throw CommandFailure(MessageWithShownPath(e.what(), path));
    } catch (const ChangedUnderneathError&) {
        throw;
    } catch (const UserError& e) {
        throw CommandFailure(e.what());
    }
}

std::string DescribeLevel(std::string_view codeAsRead, int index) {
    std::string text = ListedText(codeAsRead, false);
    text += " (";
    text += index >= 0 ? LevelTitles[static_cast<std::size_t>(index)] : "unknown";
    text += ")";
    return text;
}

void WriteEntryJson(JsonWriter& json, const std::string_view* table, std::string_view name,
                    std::string_view value, EntryKind kind, std::size_t line, bool compact) {
    static constexpr std::string_view kKinds[] = {"table", "valued", "plain"};
    json.BeginObject(compact);
    json.Key("kind");
    json.Word(kKinds[static_cast<int>(kind)]);
    json.Key("line");
    json.Integer(static_cast<std::int64_t>(line));
    json.Key("name");
    json.Bytes(name);
    json.Key("table");
    if (table == nullptr) {
        json.Null();
    } else {
        json.Bytes(*table);
    }
    json.Key("value");
    json.Bytes(value);
    json.EndObject();
}

void WriteShowJsonHead(JsonWriter& json, const SaveDocument& doc) {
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
}

void WriteEntryJson(JsonWriter& json, const SaveDocument& doc, NodeId k) {
    std::string_view table;
    const bool inTable = doc.EntryTable(k, table);
    WriteEntryJson(json, inTable ? &table : nullptr, doc.EntryName(k), doc.EntryValue(k),
                   doc.EntryKindOf(k), FileLineOf(k), false);
}

} // namespace velmoria::cli
