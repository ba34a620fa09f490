#pragma once
// A broken property must stop the fuzzer with a report, the way a crash does.

#include <cstdio>
#include <string>
#include <string_view>

namespace velmoria::fuzz {

[[noreturn]] inline void Broken(const char* what) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::fflush(stderr);
    __builtin_trap();
}

inline void Require(bool ok, const char* what) {
    if (!ok) {
        Broken(what);
    }
}

} // namespace velmoria::fuzz
