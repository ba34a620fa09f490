#pragma once
// Standard output through one large buffer, with write errors kept: a
// listing of a million entries becomes a few large writes, and a full disk
// or a closed pipe is reported instead of lost. A console (on Windows) is
// written its characters instead: a save's bytes each as its Windows-1252
// character, the tool's UTF-8 as what it spells. Anything else, a file or
// a pipe, gets the bytes unchanged, as on every system.

#include "cli/WideText.h"
#include "platform/Process.h"

#include <cstddef>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace velmoria::cli {

class FdOutput : public std::streambuf {
public:
    explicit FdOutput(platform::StandardStream stream,
                      std::size_t bufferSize = std::size_t{1} << 20);
    FdOutput(const FdOutput&) = delete;
    FdOutput& operator=(const FdOutput&) = delete;

    // Writes what is buffered; false once any write has failed.
    bool Flush();
    bool Failed() const { return failed_; }
    // The system's text for the first failure.
    std::string ErrorText() const;

    // What the bytes written from now on are, for a console to show them
    // (a save's bytes unless told otherwise); what came before is written
    // as what it was.
    void SetForm(OutputForm form);
    OutputForm Form() const { return form_; }
    bool ToConsole() const { return console_; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    bool WriteAll(const char* data, std::size_t size);

    platform::StandardStream stream_;
    bool console_;
    OutputForm form_ = OutputForm::SaveBytes;
    std::string cutUtf8_; // the start of a character the next piece ends
    bool failed_ = false;
    std::string error_;
    // Not zeroed: a fresh process would pay for every page of it at start.
    std::unique_ptr<char[]> buffer_;
    std::size_t size_;
};

// The tool's own UTF-8 text (a path, a message) written among a save's
// bytes, so that a console shows it as what it spells: out << Utf8Piece{p}.
struct Utf8Piece {
    std::string_view text;
};
std::ostream& operator<<(std::ostream& out, Utf8Piece piece);

} // namespace velmoria::cli
