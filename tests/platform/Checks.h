#pragma once
// Checks the platform tests of every system share.

#include "platform/KnownFolders.h"
#include "platform/SystemError.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace velmoria::testing {

// The kind of the SystemError call throws; Other when it throws none, which
// no case expects.
template <class Call> platform::ErrorKind KindOf(Call call) {
    try {
        call();
    } catch (const platform::SystemError& error) {
        return error.Kind();
    }
    return platform::ErrorKind::Other;
}

// ProgramFile and ProgramFolder name this test program, as it was started.
inline void ExpectTheRunningTestProgram() {
#ifdef _WIN32
    constexpr const char* kName = "platform_tests.exe";
#else
    constexpr const char* kName = "platform_tests";
#endif
    const std::filesystem::path program = platform::ProgramFile();
    EXPECT_TRUE(program.is_absolute());
    EXPECT_EQ(program.filename(), kName);
    EXPECT_TRUE(std::filesystem::is_regular_file(program));
    EXPECT_EQ(platform::ProgramFolder(), program.parent_path());
}

} // namespace velmoria::testing
