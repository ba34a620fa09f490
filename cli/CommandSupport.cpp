#include "cli/CommandSupport.h"

#include "cli/TextEscapes.h"
#include "document/FileIdentity.h"
#include "document/LevelTable.h"
#include "document/SaveBackups.h"

#include <QFile>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace velmoria::cli {
namespace {

bool IsStdio(const std::string& path) {
    return path == "-";
}

// Standard input is one stream; naming it twice would read it once.
class Descriptor {
public:
    // A named file must be a regular one under the size limit: opened without
    // blocking, so a FIFO is refused rather than waited on.
    Descriptor(const std::string& path, int failStatus) : stdin_(IsStdio(path)) {
        fd_ = stdin_ ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        auto fail = [&](const std::string& why) {
            throw CommandFailure(FileErrorText("open", ShownPath(path), why), failStatus);
        };
        if (fd_ < 0) {
            fail(std::strerror(errno));
        }
        if (stdin_) {
            return;
        }
        struct stat st {};
        if (::fstat(fd_, &st) != 0) {
            const int error = errno;
            ::close(fd_);
            fail(std::strerror(error));
        }
        const char* why = !S_ISREG(st.st_mode) ? "Not a regular file"
                          : static_cast<std::uint64_t>(st.st_size) >= kMaxSaveSize
                              ? "The file is 4 GB or larger"
                              : nullptr;
        if (why != nullptr) {
            ::close(fd_);
            fail(why);
        }
        // Reads of a regular file never wait; blocking mode for QFile's sake.
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    }
    ~Descriptor() {
        if (!stdin_ && fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    // Handed over to a QFile that closes it.
    int Release() {
        const int fd = fd_;
        if (!stdin_) {
            fd_ = -1;
        }
        return fd;
    }
    bool IsStdin() const { return stdin_; }

private:
    bool stdin_;
    int fd_;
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
// Up to room bytes, 0 at the end of the input.
std::size_t ReadSome(int fd, char* into, std::size_t room, const std::string& path,
                     int failStatus) {
    for (;;) {
        const ssize_t n = ::read(fd, into, room);
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            throw CommandFailure(FileErrorText("read", ShownPath(path), std::strerror(errno)),
                                 failStatus);
        }
    }
}

ByteBuffer ReadAll(int fd, const std::string& path, int failStatus) {
    struct stat st {};
    const bool sized = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
    // One byte more than a regular file holds, so its end is seen in one read.
    ByteBuffer bytes(sized ? static_cast<std::size_t>(st.st_size) + 1 : std::size_t{1} << 16);
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            ByteBuffer larger(bytes.size() * 2);
            std::memcpy(larger.data(), bytes.data(), got);
            bytes = std::move(larger);
        }
        const std::size_t n =
            ReadSome(fd, bytes.data() + got, bytes.size() - got, path, failStatus);
        if (n == 0) {
            break;
        }
        got += n;
    }
    bytes.Shrink(got);
    return bytes;
}

} // namespace

std::string ShownPath(const std::string& path) {
    return IsStdio(path) ? std::string("standard input") : VisibleText(path);
}

QString PathFromArg(const std::string& arg) {
    return QFile::decodeName(QByteArray(arg.data(), static_cast<qsizetype>(arg.size())));
}

ByteBuffer ReadInputBytes(const std::string& path, int failStatus) {
    Descriptor fd(path, failStatus);
    return ReadAll(fd.Get(), path, failStatus);
}

ByteBuffer ReadOpenBytes(int fd, const std::string& path, int failStatus) {
    return ReadAll(fd, path, failStatus);
}

void ReadInputPieces(const std::string& path, const std::function<void(std::string_view)>& piece,
                     int failStatus) {
    Descriptor fd(path, failStatus);
    const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kInputPieceSize);
    while (const std::size_t n =
               ReadSome(fd.Get(), buffer.get(), kInputPieceSize, path, failStatus)) {
        piece(std::string_view(buffer.get(), n));
    }
}

void OpenOrFail(SaveDocument& doc, const std::string& path, int failStatus, EntryAccess access) {
    OpenResult result = OpenResult::Refused;
    const QString name = PathFromArg(path);
    if (!IsStdio(path) && QFile::encodeName(name).toStdString() == path) {
        // Through the core's own open, which remembers which file it read so
        // that a save writes that file and no other.
        try {
            result = doc.Open(name, access);
        } catch (const FileError& e) {
            throw CommandFailure(MessageWithShownPath(e.what(), path), failStatus);
        }
        if (result == OpenResult::Refused) {
            throw CommandFailure(ShownPath(path) + ": " + std::string(kRefusedMessage), failStatus);
        }
        return;
    }
    Descriptor fd(path, failStatus);
    try {
        struct stat st {};
        if (::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode)) {
            QFile file;
            const bool isStdin = fd.IsStdin();
            const int handle = fd.Release();
            if (!file.open(handle, QIODevice::ReadOnly,
                           isStdin ? QFileDevice::DontCloseHandle : QFileDevice::AutoCloseHandle)) {
                throw CommandFailure(
                    FileErrorText("open", ShownPath(path), file.errorString().toStdString()),
                    failStatus);
            }
            result = doc.OpenStream(file, QString::fromStdString(ShownPath(path)), access);
        } else {
            // A pipe, a terminal or a directory (whose read fails): no size to go by.
            result = doc.OpenBytes(ReadAll(fd.Get(), path, failStatus), access);
        }
    } catch (const FileError& e) {
        throw CommandFailure(e.what(), failStatus);
    }
    if (result == OpenResult::Refused) {
        throw CommandFailure(ShownPath(path) + ": " + std::string(kRefusedMessage), failStatus);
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
    const QString name = PathFromArg(path);
    try {
        // A name no QString holds exactly is found by its bytes; the save is
        // the same safe replace either way.
        if (QFile::encodeName(name).toStdString() != path) {
            return doc.SaveTo(LocateOutputBytes(path, name), options);
        }
        return doc.Save(name, options);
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

void WriteEntryJson(JsonWriter& json, const SaveDocument& doc, NodeId k) {
    std::string_view table;
    const bool inTable = doc.EntryTable(k, table);
    WriteEntryJson(json, inTable ? &table : nullptr, doc.EntryName(k), doc.EntryValue(k),
                   doc.EntryKindOf(k), FileLineOf(k), false);
}

} // namespace velmoria::cli
