#pragma once
// The one place that goes on after a signal interrupted a system call.

#include "platform/SystemError.h"

#include <cerrno>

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

} // namespace velmoria::platform::posix
