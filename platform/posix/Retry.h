#pragma once
// The one place that goes on after a signal interrupted a system call.

#include "platform/SystemError.h"

#include <cerrno>
#include <cstdint>
#include <string_view>

namespace velmoria::platform::posix {

// Calls call until it is not interrupted; its result, -1 with errno set
// when it failed otherwise.
template <class Call> auto Retry(Call call) {
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR) {
            return result;
        }
    }
}

// Throws the last error unless ok.
inline void Check(bool ok) {
    if (!ok) {
        throw LastSystemError();
    }
}

// Hands write(data, size, done) the rest of bytes until it has taken all.
// A write that takes nothing without an error throws noProgress.
template <class Write> void WriteEvery(std::string_view bytes, int noProgress, Write write) {
    std::uint64_t done = 0;
    while (done < bytes.size()) {
        const auto n = Retry([&] { return write(bytes.data() + done, bytes.size() - done, done); });
        if (n < 0) {
            throw LastSystemError();
        }
        if (n == 0) {
            throw SystemError(noProgress);
        }
        done += static_cast<std::uint64_t>(n);
    }
}

} // namespace velmoria::platform::posix
