#include "cli/FdOutput.h"

#include "platform/SystemError.h"

#include <algorithm>
#include <cstring>

namespace velmoria::cli {

FdOutput::FdOutput(platform::StandardStream stream, std::size_t bufferSize)
    : stream_(stream), console_(platform::IsConsole(stream)),
      buffer_(std::make_unique_for_overwrite<char[]>(bufferSize)), size_(bufferSize) {
    setp(buffer_.get(), buffer_.get() + size_);
}

bool FdOutput::WriteAll(const char* data, std::size_t size) {
    if (failed_ || size == 0) {
        return !failed_;
    }
    try {
        if (!console_) {
            platform::WriteAll(stream_, std::string_view(data, size));
        } else if (form_ == OutputForm::SaveBytes) {
            platform::WriteConsoleText(stream_, ConsoleText(std::string_view(data, size), form_));
        } else {
            // A character cut between two pieces is written whole with the second.
            cutUtf8_.append(data, size);
            const std::size_t whole = WholeUtf8Prefix(cutUtf8_);
            platform::WriteConsoleText(
                stream_, ConsoleText(std::string_view(cutUtf8_).substr(0, whole), form_));
            cutUtf8_.erase(0, whole);
        }
    } catch (const platform::SystemError& e) {
        failed_ = true;
        error_ = e.Text();
    }
    return !failed_;
}

bool FdOutput::Flush() {
    const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
    setp(buffer_.get(), buffer_.get() + size_);
    if (pending > 0 && !failed_) {
        WriteAll(buffer_.get(), pending);
    }
    return !failed_;
}

void FdOutput::SetForm(OutputForm form) {
    if (form == form_) {
        return;
    }
    // Only a console writes the two forms apart; a character still cut
    // when the form changes is never ended and shows as U+FFFD.
    if (console_ && Flush() && !cutUtf8_.empty()) {
        try {
            platform::WriteConsoleText(stream_, ConsoleText(cutUtf8_, form_));
        } catch (const platform::SystemError& e) {
            failed_ = true;
            error_ = e.Text();
        }
    }
    cutUtf8_.clear();
    form_ = form;
}

std::ostream& operator<<(std::ostream& out, Utf8Piece piece) {
    auto* output = dynamic_cast<FdOutput*>(out.rdbuf());
    if (output == nullptr || !output->ToConsole()) {
        return out << piece.text;
    }
    const OutputForm was = output->Form();
    output->SetForm(OutputForm::Utf8);
    out << piece.text;
    output->SetForm(was);
    return out;
}

std::string FdOutput::ErrorText() const {
    return error_;
}

FdOutput::int_type FdOutput::overflow(int_type c) {
    if (!Flush()) {
        return traits_type::eof();
    }
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

std::streamsize FdOutput::xsputn(const char* s, std::streamsize n) {
    // An empty piece may come with no storage at all (an empty view).
    if (n <= 0) {
        return 0;
    }
    const std::size_t size = static_cast<std::size_t>(n);
    // Large pieces go out directly once the buffer ahead of them is written:
    // copied in, they would only be copied once more and touch more of the
    // buffer's fresh pages. A pipe takes 64 KiB at a time.
    if (size >= std::min(size_ / 2, std::size_t{1} << 16)) {
        return Flush() && WriteAll(s, size) ? n : 0;
    }
    const std::size_t room = static_cast<std::size_t>(epptr() - pptr());
    if (size <= room) {
        std::memcpy(pptr(), s, size);
        pbump(static_cast<int>(size));
        return n;
    }
    if (!Flush()) {
        return 0;
    }
    std::memcpy(pptr(), s, size);
    pbump(static_cast<int>(size));
    return n;
}

int FdOutput::sync() {
    return Flush() ? 0 : -1;
}

} // namespace velmoria::cli
