#include "cli/FdOutput.h"

#include "platform/SystemError.h"

#include <algorithm>
#include <cstring>

namespace velmoria::cli {

FdOutput::FdOutput(platform::StandardStream stream, std::size_t bufferSize)
    : stream_(stream), buffer_(std::make_unique_for_overwrite<char[]>(bufferSize)),
      size_(bufferSize) {
    setp(buffer_.get(), buffer_.get() + size_);
}

bool FdOutput::WriteAll(const char* data, std::size_t size) {
    if (failed_ || size == 0) {
        return !failed_;
    }
    try {
        platform::WriteAll(stream_, std::string_view(data, size));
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
