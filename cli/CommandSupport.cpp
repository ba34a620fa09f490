#include "cli/CommandSupport.h"

#include "cli/TextEscapes.h"
#include "document/FileIdentity.h"
#include "document/LevelTable.h"
#include "document/SaveBackups.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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
        message.replace(at, quoted.size(), "\"" + ShownPath(path) + "\"");
    }
    return message;
}

std::string ReadAll(int fd, const std::string& path, int failStatus) {
    std::string bytes;
    std::size_t got = 0;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
    } else {
        bytes.resize(1 << 16);
    }
    for (;;) {
        if (got == bytes.size()) {
            bytes.resize(bytes.size() * 2);
        }
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw CommandFailure(FileErrorText("read", ShownPath(path), std::strerror(errno)),
                                 failStatus);
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

} // namespace

std::string ShownPath(const std::string& path) {
    return IsStdio(path) ? std::string("standard input") : VisibleText(path);
}

QString PathFromArg(const std::string& arg) {
    return QFile::decodeName(QByteArray(arg.data(), static_cast<qsizetype>(arg.size())));
}

std::string ReadInputBytes(const std::string& path, int failStatus) {
    Descriptor fd(path, failStatus);
    return ReadAll(fd.Get(), path, failStatus);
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

QJsonObject EntryJson(const EntryTree& tree, NodeId k) {
    static constexpr const char* kKinds[] = {"table", "valued", "plain"};
    const NodeId parent = tree.Parent(k);
    QJsonObject entry;
    entry["table"] =
        parent == kNoNode ? QJsonValue(QJsonValue::Null) : QJsonValue(JsonText(tree.Name(parent)));
    entry["name"] = JsonText(tree.Name(k));
    entry["value"] = JsonText(tree.Value(k));
    entry["kind"] = kKinds[static_cast<int>(tree.Kind(k))];
    entry["line"] = static_cast<qint64>(FileLineOf(k));
    return entry;
}

std::string JsonValueText(const QJsonValue& value) {
    // QJsonDocument writes arrays and objects only: the value is written as
    // the one item of an array, whose brackets are then taken off.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return std::string(text.constData() + 1, static_cast<std::size_t>(text.size() - 2));
}

void PrintJson(std::ostream& out, const QJsonObject& object) {
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Indented);
    out.write(text.constData(), text.size());
}

} // namespace velmoria::cli
