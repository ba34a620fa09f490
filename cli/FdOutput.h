#pragma once
// Standard output through one large buffer, with write errors kept: a
// listing of a million entries becomes a few large writes, and a full disk
// or a closed pipe is reported instead of lost.

#include "platform/Process.h"

#include <cstddef>
#include <memory>
#include <streambuf>
#include <string>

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

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    bool WriteAll(const char* data, std::size_t size);

    platform::StandardStream stream_;
    bool failed_ = false;
    std::string error_;
    // Not zeroed: a fresh process would pay for every page of it at start.
    std::unique_ptr<char[]> buffer_;
    std::size_t size_;
};

} // namespace velmoria::cli
